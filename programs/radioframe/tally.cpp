#include "tally.hpp"

#include <cinttypes>

namespace cli {

void tally_add(Tally& tally, const Tally& more)
{
    tally.records += more.records;
    tally.ok += more.ok;
    tally.bad += more.bad;
    tally.truncated += more.truncated;
    tally.without_frame += more.without_frame;
    tally.malformed += more.malformed;
    tally.turned_away += more.turned_away;
}

int scan_status(const Tally& tally)
{
    return tally.ok > 0 && tally.bad == 0 && tally.truncated == 0 && tally.malformed == 0 ? 0 : 1;
}

void print_summary(std::FILE* err, const Tally& tally, bool with_truncated, bool with_turned_away)
{
    std::fprintf(err, "radioframe: summary: records %" PRIu64 ", ok %" PRIu64 ", BAD %" PRIu64,
                 tally.records, tally.ok, tally.bad);
    if (with_truncated) {
        std::fprintf(err, ", truncated %" PRIu64, tally.truncated);
    }
    std::fprintf(err, ", without a frame %" PRIu64, tally.without_frame);
    if (with_turned_away) {
        std::fprintf(err, ", turned away %" PRIu64, tally.turned_away);
    }
    std::fputc('\n', err);
}

}  // namespace cli
