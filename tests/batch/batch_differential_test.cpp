// radioframe against the four programs: for every command, output line N of
// a file of records equals what the program prints for record N as its
// argument (without the program's own final newline), and a record the
// program refuses gets an empty line and an error naming its line. The
// records are generated captures, frames and random texts, with refused
// lengths, no sync pattern, odd characters and high bytes; the same records
// are then given as hex and as bit rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "batch_support.hpp"
#include "radioframe/frame.hpp"

using batch::run_radioframe;
using batch::write_file;

namespace {

struct Program {
    std::string command;  // radioframe's command
    std::string path;     // the program
    std::string mode;     // its mode letter
};

const std::vector<Program> PROGRAMS = {
    {"decode", FRAMECODEC_BIN, "d"},        {"encode", FRAMECODEC_BIN, "e"},
    {"descramble", SCRAMBLECODEC_BIN, "d"}, {"scramble", SCRAMBLECODEC_BIN, "e"},
    {"unstuff", STUFFCODEC_BIN, "d"},       {"stuff", STUFFCODEC_BIN, "e"},
    {"expand", CHIPCODEC_BIN, "d"},         {"collapse", CHIPCODEC_BIN, "e"},
};

std::string random_text(std::mt19937& random, std::size_t size, const std::string& alphabet)
{
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += alphabet[pick(random)];
    return text;
}

// Records of 0 and 1 only, so that they can be written as hex and as rows too.
std::vector<std::string> bit_records()
{
    std::mt19937 random(11);
    std::vector<std::string> records;
    std::uniform_int_distribution<std::size_t> lead(0, 40);
    std::uniform_int_distribution<std::size_t> payload(0, 60);
    for (int i = 0; i < 60; ++i) {
        std::string capture = batch::capture(random, payload(random), lead(random));
        if (i % 4 == 1)  // a failed check
            capture[capture.size() - 20] ^= 1;
        if (i % 4 == 2)  // cut, or with a ragged end
            capture.resize(capture.size() - static_cast<std::size_t>(i % 13));
        records.push_back(capture);
    }
    // Plain frames as encode and scramble read them.
    const std::string preamble_and_sync =
        "1010101010101010101010101010101011101001110010101110100111001010";
    for (int i = 0; i < 30; ++i)
        records.push_back(random_text(random, static_cast<std::size_t>(i % 5), "01") +
                          preamble_and_sync +
                          random_text(random, 8 * static_cast<std::size_t>(i), "01"));
    // Lengths at the edges of what the programs accept.
    for (const std::size_t size : std::initializer_list<std::size_t>{
             0, 1, 3, 4, 5, 7, 8, 63, 64, 2047, 2048, 2049, 65535, 65536, 65537})
        records.push_back(random_text(random, size, "01"));
    for (int i = 0; i < 40; ++i)
        records.push_back(random_text(random, static_cast<std::size_t>(i * 7), "0001"));
    return records;
}

// Records only the bits notation can give: odd characters, high bytes, NUL.
std::vector<std::string> odd_records()
{
    std::mt19937 random(12);
    std::vector<std::string> records;
    const std::string odd = std::string("01x \t\x7f\xff\xe9\x80", 9) + "\r";
    for (int i = 0; i < 40; ++i)
        records.push_back(random_text(random, static_cast<std::size_t>(i * 5), odd) + "1");
    records.push_back(
        std::string("0101\0"
                    "0101",
                    9));
    records.push_back(std::string(1, '\0'));
    records.push_back(std::string(70, '\0'));
    return records;
}

// The line radioframe must print for `record`, and whether it must report an error.
struct Expected {
    std::string line;
    bool error = false;
};

Expected expected_of(const Program& program, const std::string& record)
{
    if (record.find('\0') != std::string::npos)
        return {"", true};
    const auto run = testsupport::run_codec(program.path, program.mode, record);
    EXPECT_EQ(run.err, "");
    if (run.status == 255)
        return {"", true};
    EXPECT_EQ(run.status, 0);
    std::string line = run.out;
    if (program.command == "encode" && !line.empty()) {
        EXPECT_EQ(line.back(), '\n');
        line.pop_back();
    }
    return {line, false};
}

// Runs `command` over `notation` records written to a file and checks every
// line against the program's output on the matching bit record.
void check_records(const Program& program, const std::vector<std::string>& bits,
                   const std::vector<std::string>& written, const std::string& from)
{
    std::string file;
    for (const std::string& record : written)
        file += record + "\n";
    const std::string path = write_file(program.command + "_" + from + ".txt", file);
    const auto run = run_radioframe({program.command, "--from", from, path});
    const std::vector<std::string> lines = batch::lines_of(run.out);
    ASSERT_EQ(lines.size(), bits.size()) << program.command << " --from " << from;

    std::string errors;
    bool any_error = false;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        // A blank line is no capture: an empty line, no error.
        const bool blank = written[i].find_first_not_of(" \t") == std::string::npos;
        const Expected expected = blank ? Expected{} : expected_of(program, bits[i]);
        EXPECT_EQ(lines[i], expected.line) << program.command << " --from " << from << ", record "
                                           << i + 1 << " of " << bits[i].size() << " characters";
        if (expected.error) {
            // A line of rows names the row.
            errors += "radioframe: " + path + ":" + std::to_string(i + 1) +
                      (from == "rows" ? ": row 1: " : ": ");
            any_error = true;
        }
    }
    // Every error names its line, in order.
    std::string named;
    for (const std::string& line : batch::lines_of(run.err)) {
        std::size_t end = line.find(": ", line.find(':', 12) + 1) + 2;
        if (line.compare(end, 4, "row ") == 0)
            end = line.find(": ", end) + 2;
        named += line.substr(0, end);
    }
    EXPECT_EQ(named, errors) << program.command << " --from " << from;
    EXPECT_EQ(run.status, any_error ? 1 : 0) << program.command << " --from " << from;
}

TEST(batch_differential_test, every_command_equals_its_program_record_by_record)
{
    std::vector<std::string> records = bit_records();
    const std::vector<std::string> odd = odd_records();
    records.insert(records.end(), odd.begin(), odd.end());
    for (const Program& program : PROGRAMS)
        check_records(program, records, records, "bits");
}

TEST(batch_differential_test, hex_and_rows_stand_for_the_same_bits)
{
    std::vector<std::string> bits;
    std::vector<std::string> hex;
    std::vector<std::string> rows;
    for (std::string record : bit_records()) {
        // Hex holds whole nibbles, upper and lower case, spaces inside.
        rows.push_back(batch::row_of_bits(record));
        record.resize(record.size() / 4 * 4);
        std::string h = batch::hex_of_bits(record);
        if (h.size() % 3 == 1)
            std::transform(h.begin(), h.end(), h.begin(), ::toupper);
        std::string written = h.size() % 2 == 0 ? "0x" : "";
        written += h.size() > 6 ? h.substr(0, 4) + ' ' + h.substr(4) : h;
        hex.push_back(written);
        bits.push_back(record);
    }
    for (const Program& program : PROGRAMS)
        check_records(program, bits, hex, "hex");
    std::vector<std::string> row_bits;
    for (const std::string& record : bit_records())
        row_bits.push_back(record);
    for (const Program& program : PROGRAMS)
        check_records(program, row_bits, rows, "rows");
}

// inspect --json against decode_frame and framecodec: the fields, the
// verdict against the check sequence, and the frame as framecodec prints it.
std::string field(const std::string& json, const std::string& key)
{
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "<missing>";
    const std::size_t from = at + key.size() + 3;
    std::size_t end = json.find_first_of(",}", from);
    std::string value = json.substr(from, end - from);
    if (!value.empty() && value.front() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

TEST(batch_differential_test, inspect_json_agrees_with_the_decoder_and_framecodec)
{
    // The empty record is a blank line, which inspect shows nothing for.
    std::vector<std::string> records = bit_records();
    std::erase(records, std::string());
    std::string file;
    for (const std::string& record : records)
        file += record + "\n";
    const auto run = run_radioframe({"inspect", "--json", write_file("inspect.txt", file)});
    const std::vector<std::string> lines = batch::lines_of(run.out);
    ASSERT_EQ(lines.size(), records.size());
    bool all_valid = true;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& json = lines[i];
        const std::string where = "record " + std::to_string(i + 1) + ": " + json;
        EXPECT_EQ(field(json, "line"), std::to_string(i + 1)) << where;
        std::vector<std::uint8_t> plain(radioframe::frame_capacity(records[i].size()));
        std::vector<std::uint8_t> work(plain.size());
        const radioframe::DecodedFrame frame = radioframe::decode_frame(records[i], plain, work);
        all_valid = all_valid && frame.valid;
        if (frame.preamble_at < 0) {
            EXPECT_EQ(json.find("\"preamble_at\":null,\"valid\":false,\"error\":\""),
                      json.find("\"preamble_at\""))
                << where;
            continue;
        }
        const auto n = static_cast<std::size_t>(frame.bytes);
        EXPECT_EQ(field(json, "preamble_at"), std::to_string(frame.preamble_at)) << where;
        EXPECT_EQ(field(json, "bytes"), std::to_string(n)) << where;
        EXPECT_EQ(field(json, "check_received"), hex4(frame.check_received)) << where;
        EXPECT_EQ(field(json, "check_computed"), hex4(frame.check_computed)) << where;
        EXPECT_EQ(field(json, "valid"),
                  field(json, "check_received") == field(json, "check_computed") ? "true" : "false")
            << where;

        // The frame is framecodec's decode from the preamble on, as hex.
        const std::string decoded = testsupport::run_codec(FRAMECODEC_BIN, "d", records[i]).out;
        const std::string frame_bits =
            decoded.substr(4 * static_cast<std::size_t>(frame.lead_in_nibbles));
        EXPECT_EQ(field(json, "frame"), batch::hex_of_bits(frame_bits)) << where;
        EXPECT_EQ(field(json, "valid") == "true",
                  frame_bits.substr(frame_bits.size() - 16) != "1101000000001111" || frame.valid)
            << where;
        if (n >= 12) {
            EXPECT_EQ(field(json, "length_byte"), std::to_string(plain[8])) << where;
            EXPECT_EQ(field(json, "payload"),
                      batch::hex_of_bits(frame_bits.substr(72, 8 * (n - 11))))
                << where;
        }
    }
    EXPECT_EQ(run.status, all_valid ? 0 : 1);
}

}  // namespace
