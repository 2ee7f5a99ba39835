#include "rows.hpp"

#include <algorithm>

#include "convert.hpp"
#include "rtl433.hpp"

namespace cli {

Verdict convert_rows(const RecordSettings& options, std::string_view line, const RecordPlace& place,
                     Workspace& workspace, Sink& out)
{
    Verdict result;
    radioframe::Rtl433Line rtl433;
    if (options.from == Source::rtl433) {
        rtl433 = rtl433_rows(workspace.rtl433, line, workspace.rtl433_rows, workspace.rows);
    } else if (is_blank_record(line)) {
        // No capture: an empty line, and nothing from inspect and scan.
        if (!shows_frames(options.kind)) {
            sink_put(out, '\n');
        }
        return result;
    } else {
        split_rows(line, workspace.rows);
    }
    // The hint is the line's, the same for each of its rows: sought once.
    std::string_view hint;
    bool hinted = false;
    const auto add = [&result](const Verdict& verdict) {
        result.outcome = std::max(result.outcome, verdict.outcome);
        if (!verdict.message.empty()) {
            if (!result.message.empty()) {
                result.message += '\n';
            }
            result.message += verdict.message;
        }
        tally_add(result.tally, verdict.tally);
    };
    for (const LineRow& row : workspace.rows) {
        RecordPlace row_place = place;
        row_place.row = row.row;
        if (options.from == Source::rtl433) {
            row_place.levels = &rtl433.levels;
        }
        const std::span<char> bits = grown(workspace.bits, row_bits_capacity(row));
        const RowBits parsed = read_row(row, bits);
        Verdict verdict;
        if (parsed.message.empty()) {
            // The conversions leave workspace.bits alone.
            verdict = convert_bits(options, std::string_view(bits.data(), parsed.size), row_place,
                                   workspace, out);
        } else {
            std::string text = parsed.message;
            if (options.from == Source::rows && shows_frames(options.kind)) {
                if (!hinted) {
                    hint = notation_hint(options.from, line);
                    hinted = true;
                }
                text += hint;
            }
            verdict = malformed_record(options, row_place,
                                       colon_number(parsed.column) + row_name(row.row), text, out);
        }
        add(verdict);
    }
    if (rtl433.cut) {
        // The rest of a line that rtl_433 stopped writing: malformed, after its whole rows.
        RecordPlace cut_place = place;
        cut_place.row = workspace.rows.empty() ? 1 : workspace.rows.back().row + 1;
        std::string text = "rtl_433's JSON line is cut short here, after ";
        text += std::to_string(workspace.rows.size());
        text += workspace.rows.size() == 1 ? " whole row" : " whole rows";
        add(malformed_record(options, cut_place, colon_number(rtl433.cut_at + 1), text, out));
    }
    return result;
}

}  // namespace cli
