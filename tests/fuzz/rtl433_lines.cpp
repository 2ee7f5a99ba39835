// Property: rtl_433's output of any bytes, read line by line, gives rows
// that lie inside their line, never more than rtl433_rows_capacity of it; a
// span one row short gets the count it needs and leaves the reader as it
// was; and a JSON line that parses, stopped anywhere, is cut, not broken,
// and gives only whole rows.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "radioframe/rtl433.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

constexpr std::string_view BROKEN_LINE = "rtl_433's JSON line does not parse here";
// Lines stopped at every place, up to this size (the work grows with its square).
constexpr std::size_t MAX_CUT_LINE = 2048;

struct Read {
    rf::Rtl433Line line;
    std::vector<rf::Rtl433Row> rows;
};

Read read_line(rf::Rtl433Reader& reader, std::string_view line)
{
    Read read;
    read.rows.resize(rf::rtl433_rows_capacity(line.size()));
    read.line = rf::rtl433_read_line(reader, line, read.rows);
    read.rows.resize(read.line.too_small ? 0 : read.line.rows);
    return read;
}

bool inside(std::string_view line, const rf::Rtl433Row& row)
{
    const std::string_view text = row.text;
    const bool within = text.empty() || (text.data() >= line.data() &&
                                         text.data() + text.size() <= line.data() + line.size());
    return within && row.at <= line.size() && (text.empty() || line.data() + row.at == text.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = fuzzsupport::text_of({data, size});
    rf::Rtl433Reader reader;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string line = input.substr(start, end - start);
        const std::vector<std::string> args = {line};
        start = end + 1;

        // One row short: the count, and nothing learnt.
        const rf::Rtl433Reader before = reader;
        rf::Rtl433Reader probe = reader;
        const Read read = read_line(reader, line);
        require(!read.line.too_small, "a span of rtl433_rows_capacity is enough", args);
        for (const rf::Rtl433Row& row : read.rows) {
            require(inside(line, row), "a row lies inside its line", args);
        }
        if (read.line.rows > 0) {
            std::vector<rf::Rtl433Row> short_rows(read.line.rows - 1);
            const rf::Rtl433Line short_read = rf::rtl433_read_line(probe, line, short_rows);
            require(short_read.too_small && short_read.rows >= read.line.rows && probe == before,
                    "a span too small gets the count and changes nothing", args);
        }

        // A JSON line that parses, stopped anywhere and read on its own: cut, not broken.
        const bool parsed = read.line.form == rf::Rtl433Form::json && !read.line.cut &&
                            !(read.rows.size() == 1 && read.rows[0].broken == BROKEN_LINE);
        for (std::size_t stop = 1; parsed && line.size() <= MAX_CUT_LINE && stop < line.size();
             ++stop) {
            const std::string part = line.substr(0, stop);
            rf::Rtl433Reader fresh;
            const Read cut = read_line(fresh, part);
            require(cut.line.form == rf::Rtl433Form::json && cut.line.cut &&
                        cut.line.cut_at == part.size(),
                    "a JSON line stopped mid-way is cut", {line, part});
            for (const rf::Rtl433Row& row : cut.rows) {
                require(inside(part, row) && row.broken != BROKEN_LINE,
                        "a cut line's rows are whole rows inside it", {line, part});
            }
        }
    }
    return 0;
}
