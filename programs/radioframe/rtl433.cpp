#include "rtl433.hpp"

namespace rf = radioframe;

namespace cli {

rf::Rtl433Line rtl433_rows(rf::Rtl433Reader& reader, std::string_view line,
                           std::vector<rf::Rtl433Row>& scratch, std::vector<LineRow>& rows)
{
    rows.clear();
    rf::Rtl433Line read = rf::rtl433_read_line(reader, line, scratch);
    if (read.too_small) {
        scratch.resize(read.rows);
        read = rf::rtl433_read_line(reader, line, scratch);
    }
    for (std::size_t i = 0; i < read.rows; ++i) {
        rows.push_back(scratch[i]);
    }
    return read;
}

}  // namespace cli
