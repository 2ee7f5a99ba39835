// Property: radioframe guess, run on a file of any captures, answers the
// same in text and in JSON: the same status and messages, no answer in
// both (JSON's format null, its error the message's) or the same format
// (the text's first line), and as many captures explained (the text names the
// unexplained ones, "unexplained: K of N captures", where there are any). Status 0
// means every capture is explained. And what it says holds: scan, under the
// format it answers, finds a valid frame in at least as many captures as it
// says are explained. The program runs in a child process, as a user runs it.
//
// Input: the first byte picks how the captures are written (bits, hex,
// rows, rtl_433's output) and, its bit 2, whether they start behind their
// sync words (--after-sync, for scan too); the rest is the file.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "entry.hpp"
#include "fuzz_support.hpp"

using fuzzsupport::ChildRun;
using fuzzsupport::require;

namespace {

ChildRun program(const std::vector<std::string>& args)
{
    return fuzzsupport::run_main_in_child(cli::main_entry, args);
}

// The text of a JSON member `"key":` up to the next ',' or '}', quotes taken off.
std::string member(std::string_view json, std::string_view key)
{
    std::string start = "\"";
    start.append(key).append("\":");
    const std::size_t at = json.find(start);
    if (at == std::string_view::npos)
        return {};
    std::string_view value = json.substr(at + start.size());
    if (value.starts_with('"'))
        return std::string(value.substr(1, value.find('"', 1) - 1));
    return std::string(value.substr(0, value.find_first_of(",}")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    constexpr const char* FROM[] = {"bits", "hex", "rows", "rtl433"};
    const char* const from = FROM[data[0] % 4];
    const bool after_sync = (data[0] & 4) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int fd = memfd_create("guess", 0);
    require(fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()),
            "the memory file holds the captures", {});
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::vector<std::string> shown = {from, text.substr(0, 300)};

    std::vector<std::string> guess = {"radioframe", "guess", "--from", from, path};
    if (after_sync)
        guess.push_back("--after-sync");
    const ChildRun report = program(guess);
    guess.push_back("--json");
    const ChildRun json = program(guess);
    require(report.status == json.status && report.status >= 0 && report.status <= 2,
            "guess's status whatever it writes", shown);
    require(report.err == json.err, "guess's messages whatever it writes", {report.err, json.err});
    if (report.out.empty()) {
        // No answer: JSON says why, as the message does.
        const std::string why = member(json.out, "error");
        require(json.out.empty() || (member(json.out, "format") == "null" &&
                                     (why.find('\\') != std::string::npos ||
                                      report.err.ends_with("radioframe: guess: " + why + "\n"))),
                "no answer in JSON either, and why", {report.err, json.out});
        close(fd);
        return 0;
    }
    require(json.out.ends_with("}\n") && std::count(json.out.begin(), json.out.end(), '\n') == 1,
            "the JSON answer is one line", {json.out});
    const std::string format = report.out.substr(0, report.out.find('\n'));
    require(member(json.out, "format") == format, "the same format in text and JSON",
            {format, json.out});
    const std::string captures = member(json.out, "captures");
    const std::string explained = member(json.out, "explained");
    std::string unexplained = "\nunexplained: ";
    unexplained.append(std::to_string(std::atoll(captures.c_str()) - std::atoll(explained.c_str())))
        .append(" of ")
        .append(captures)
        .append(" captures\n");
    require((captures == explained) == (report.out.find("\nunexplained: ") == std::string::npos) &&
                (captures == explained || report.out.find(unexplained) != std::string::npos),
            "the text names the captures left unexplained", {report.out, json.out});
    require(report.status != 0 || captures == explained, "status 0: every capture explained",
            {report.out});

    // Scan under the answer: a valid frame in each capture explained. (An
    // answer whose check starts past the first byte, check-from=N, is no
    // text that --format takes yet: it is not scanned.)
    if (format.find(",check-from=") != std::string::npos) {
        close(fd);
        return 0;
    }
    std::vector<std::string> scan_words = {"radioframe", "scan", "--from", from,
                                           "--format",   format, "--json", path};
    if (after_sync)
        scan_words.push_back("--after-sync");
    const ChildRun scan = program(scan_words);
    std::set<std::string> valid_lines;  // the captures, LINE or LINE:ROW
    for (std::size_t start = 0; start < scan.out.size();) {
        const std::size_t end = std::min(scan.out.find('\n', start), scan.out.size());
        const std::string_view object(scan.out.data() + start, end - start);
        if (member(object, "valid") == "true")
            valid_lines.insert(member(object, "line") + ":" + member(object, "row"));
        start = end + 1;
    }
    require(valid_lines.size() >= static_cast<std::size_t>(std::atoll(explained.c_str())),
            "scan under the answer finds the captures it explains", {format, scan.out});
    close(fd);
    return 0;
}
