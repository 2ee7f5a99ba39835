// format_cost -- frames built and read under a frame format, for callgrind's
// instruction counts (bench/format_cost.sh): 4096 frames of a 20-byte body,
// built by the default frame's own step (build_frame) or by encode_format_body
// under FORMAT, or read back by check_format_body. The work is inside
// measure(), so that only it is counted.
//
// Usage: format_cost build-frame|encode|check [FORMAT]
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "radioframe/format.hpp"
#include "radioframe/frame.hpp"

namespace rf = radioframe;

namespace {

constexpr std::size_t FRAMES = 4096;
constexpr std::size_t BODY = 20;

std::size_t run(const std::string& op, const rf::CompiledFormat& format,
                std::vector<std::uint8_t>& bodies, std::vector<std::uint8_t>& sent)
{
    const std::size_t frame = rf::format_frame_bytes(format.format, BODY);
    std::vector<std::uint8_t> out(rf::built_frame_capacity(BODY) + frame);
    std::vector<std::uint8_t> work(rf::format_work_capacity(frame));
    std::size_t total = 0;
    for (std::size_t i = 0; i < FRAMES; ++i) {
        const std::span<const std::uint8_t> body(bodies.data() + i * BODY, BODY);
        const std::span<std::uint8_t> bytes(sent.data() + i * frame, frame);
        if (op == "build-frame") {
            total += static_cast<std::size_t>(rf::build_frame(body, out, work).bytes);
        } else if (op == "encode") {
            total += rf::encode_format_body(format, body, bytes, work);
        } else {
            total += rf::check_format_body(format, bytes, out, work).valid ? 1 : 0;
        }
    }
    return total;
}

[[gnu::noinline]] std::size_t measure(const std::string& op, const rf::CompiledFormat& format,
                                      std::vector<std::uint8_t>& bodies,
                                      std::vector<std::uint8_t>& sent)
{
    return run(op, format, bodies, sent);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string op = argc > 1 ? argv[1] : "encode";
    const rf::ParsedFormat parsed = rf::parse_format(argc > 2 ? argv[2] : "default");
    if (!parsed.ok) {
        std::fprintf(stderr, "format_cost: %.*s\n", static_cast<int>(parsed.error().size()),
                     parsed.error().data());
        return 2;
    }
    const rf::CompiledFormat format = rf::compile_format(parsed.format);
    std::vector<std::uint8_t> bodies(FRAMES * BODY);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        bodies[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    for (std::size_t i = 0; i < FRAMES; ++i) {
        bodies[i * BODY] = static_cast<std::uint8_t>(BODY - 1);  // the length byte
    }
    std::vector<std::uint8_t> sent(FRAMES * rf::format_frame_bytes(format.format, BODY));
    if (op == "check") {
        run("encode", format, bodies, sent);  // the frames to read, not counted
    }
    std::printf("%zu\n", measure(op, format, bodies, sent));
    return 0;
}
