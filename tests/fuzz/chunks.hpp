// chunks -- a text cut into the chunks a streaming front end might pass.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// `text` cut into chunks whose lengths are the bytes of `lengths` in turn (a
// zero byte stands for an empty chunk), over again until the text ends; one
// chunk when `lengths` is empty.
inline std::vector<std::string_view> chunks_of(std::string_view text, std::string_view lengths)
{
    if (lengths.empty()) {
        return {text};
    }
    std::vector<std::string_view> chunks;
    for (std::size_t at = 0, i = 0; at < text.size(); i = (i + 1) % lengths.size()) {
        const std::size_t length = static_cast<unsigned char>(lengths[i]);
        chunks.push_back(text.substr(at, length));
        at += chunks.back().size();
        // A run of zero lengths still ends: every pass over them moves on.
        if (i + 1 == lengths.size() && lengths.find_first_not_of('\0') == std::string_view::npos) {
            chunks.push_back(text.substr(at));
            break;
        }
    }
    return chunks;
}

}  // namespace fuzzsupport
