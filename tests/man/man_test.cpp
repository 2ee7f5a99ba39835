// The manual pages: each renders without a warning, has the sections a reader
// looks for, and every command under EXAMPLES prints exactly what the page
// shows below it when run with the programs of this build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.hpp"

using testsupport::run_program;

namespace {

const std::vector<std::string> PROGRAMS = {"framecodec", "scramblecodec", "stuffcodec", "chipcodec",
                                           "radioframe"};

std::string page_of(const std::string& program)
{
    return std::string(MAN_DIR) + "/" + program + ".1";
}

std::vector<std::string> read_lines(const std::string& path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file.is_open()) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The characters a line of an example block shows. Only the escapes the pages
// use are known; any other one is reported, so that a new escape cannot make
// the test run something other than what the reader sees.
std::string shown_text(const std::string& line, std::vector<std::string>& errors)
{
    const struct {
        std::string escape;
        std::string shown;
    } escapes[] = {{"\\e", "\\"}, {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\&", ""}};
    std::string text;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != '\\') {
            text += line[i++];
            continue;
        }
        bool known = false;
        for (const auto& e : escapes) {
            if (line.compare(i, e.escape.size(), e.escape) == 0) {
                text += e.shown;
                i += e.escape.size();
                known = true;
                break;
            }
        }
        if (!known) {
            errors.push_back("unknown escape in: " + line);
            return text;
        }
    }
    return text;
}

struct Example {
    std::string command;  // as typed after the prompt, continuation lines joined
    std::string output;   // the lines shown below it, joined by newlines
    std::size_t line;     // line number of the prompt in the page
};

// The examples of a page: inside .EX/.EE blocks of the EXAMPLES section, a
// line "$ command" (continued while a line ends in a backslash) followed by
// the output lines up to the next prompt or the end of the block.
std::vector<Example> examples_of(const std::vector<std::string>& lines,
                                 std::vector<std::string>& errors)
{
    std::vector<Example> examples;
    bool in_section = false;
    bool in_block = false;
    bool continued = false;
    bool has_output = false;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        const std::string& line = lines[number - 1];
        if (line.rfind(".SH", 0) == 0) {
            in_section = line == ".SH EXAMPLES";
            continue;
        }
        if (!in_section)
            continue;
        if (line == ".EX" || line == ".EE") {
            if (continued)
                errors.push_back("command continued past its block at line " +
                                 std::to_string(number));
            in_block = line == ".EX";
            continued = false;
            continue;
        }
        if (!in_block)
            continue;

        const std::string text = shown_text(line, errors);
        if (continued) {
            examples.back().command += "\n" + text;
        } else if (text.rfind("$ ", 0) == 0) {
            examples.push_back({text.substr(2), "", number});
            has_output = false;
        } else if (examples.empty()) {
            errors.push_back("output before any command at line " + std::to_string(number));
        } else {
            examples.back().output += (has_output ? "\n" : "") + text;
            has_output = true;
        }
        continued = !text.empty() && text.back() == '\\';
    }
    return examples;
}

// The names of the page's sections, in order.
std::vector<std::string> sections_of(const std::vector<std::string>& lines)
{
    std::vector<std::string> sections;
    for (const std::string& line : lines) {
        if (line.rfind(".SH ", 0) == 0)
            sections.push_back(line.substr(4));
    }
    return sections;
}

// The page's text from `.SH name` to the next section.
std::string section_text(const std::vector<std::string>& lines, const std::string& name)
{
    std::string text;
    bool inside = false;
    for (const std::string& line : lines) {
        if (line.rfind(".SH", 0) == 0)
            inside = line == ".SH " + name;
        else if (inside)
            text += line + "\n";
    }
    return text;
}

TEST(man_test, pages_render_without_warnings)
{
    if (std::string(GROFF_BIN).empty())
        GTEST_SKIP() << "groff is not installed";
    for (const std::string& program : PROGRAMS) {
        const auto run = run_program(GROFF_BIN, {"groff", "-man", "-ww", "-z", page_of(program)});
        EXPECT_EQ(run.status, 0) << program;
        EXPECT_EQ(run.err, "") << program;
    }
}

TEST(man_test, pages_have_the_usual_sections_and_name_the_other_programs)
{
    const std::vector<std::string> expected = {"NAME",        "SYNOPSIS", "DESCRIPTION", "OUTPUT",
                                               "EXIT STATUS", "EXAMPLES", "SEE ALSO"};
    for (const std::string& program : PROGRAMS) {
        const auto lines = read_lines(page_of(program));
        EXPECT_EQ(sections_of(lines), expected) << program;
        EXPECT_EQ(section_text(lines, "NAME").rfind(program + " \\- ", 0), 0U) << program;
        const std::string see_also = section_text(lines, "SEE ALSO");
        for (const std::string& other : PROGRAMS) {
            if (other != program) {
                EXPECT_NE(see_also.find(".BR " + other + " (1)"), std::string::npos)
                    << program << " does not refer to " << other;
            }
        }
    }
}

TEST(man_test, examples_print_what_the_pages_show)
{
    // The examples name the programs as a user who installed them would.
    const std::string bin_dir = std::filesystem::path(FRAMECODEC_BIN).parent_path();
    const char* const path = std::getenv("PATH");
    ASSERT_EQ(
        setenv("PATH", (bin_dir + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1), 0);

    for (const std::string& program : PROGRAMS) {
        std::vector<std::string> errors;
        const auto examples = examples_of(read_lines(page_of(program)), errors);
        EXPECT_EQ(errors, std::vector<std::string>{}) << program;
        EXPECT_FALSE(examples.empty()) << program << " shows no example";
        for (const Example& example : examples) {
            const auto run = run_program("/bin/sh", {"sh", "-c", example.command});
            // A terminal shows no difference between output with and without a final newline.
            std::string shown = run.out;
            if (!shown.empty() && shown.back() == '\n')
                shown.pop_back();
            const std::string where =
                program + ".1 line " + std::to_string(example.line) + ": " + example.command;
            EXPECT_NE(example.command.find(program), std::string::npos) << where;
            EXPECT_EQ(shown, example.output) << where;
            EXPECT_EQ(run.err, "") << where;
            EXPECT_EQ(run.status, 0) << where;
        }
    }
}

}  // namespace
