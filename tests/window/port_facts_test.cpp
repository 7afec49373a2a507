// The facts about serial ports are said in one place: --help and Help →
// Serial Ports print them, and the README and the man page say them word for
// word.
#include <QLabel>
#include <QDialog>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "tests/window/dialogs.h"
#include "tests/window/form_fixture.h"
#include "window/options.h"
#include "window/port_facts.h"

namespace {

std::string Read_Source(const char *path)
{
    std::ifstream in(std::string(DORIRIVI_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs of blanks and line breaks as one blank.
std::string Flowed(const std::string &text)
{
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The README as it reads: no bold, no code marks.
std::string Readme_Words()
{
    return Flowed(std::regex_replace(Read_Source("README.md"), std::regex("\\*\\*|`"), ""));
}

// The man page's text lines, with the escapes that print as plain
// characters undone; request lines (.PP, .nf, ...) left out.
std::string Man_Words(const char *page)
{
    std::istringstream in(Read_Source(page));
    std::string words, line;
    while (std::getline(in, line)) {
        if (line.rfind('.', 0) == 0 || line.rfind("'", 0) == 0)
            continue;
        words += std::regex_replace(std::regex_replace(line, std::regex("\\\\-"), "-"), std::regex("\\\\e"),
                                    "\\")
                 + "\n";
    }
    return Flowed(words);
}

struct Document {
    const char *name;
    std::string (*words)();
    friend void PrintTo(const Document &d, std::ostream *os) { *os << d.name; }
};

class Port_Facts_In : public ::testing::TestWithParam<Document> {};

TEST_P(Port_Facts_In, AreSaidWordForWord)
{
    const std::string words = GetParam().words();
    ASSERT_FALSE(words.empty());
    for (const Port_Fact &fact : Port_Facts()) {
        EXPECT_NE(words.find(fact.text), std::string::npos) << fact.text;
        if (fact.example) {
            EXPECT_NE(words.find(fact.example), std::string::npos) << fact.example;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Docs, Port_Facts_In,
                         ::testing::Values(Document{"README", Readme_Words},
                                           Document{"man_page", [] { return Man_Words("packaging/man/doririvi-manager.1.in"); }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Port_Facts, WrapAtBlanksOnly)
{
    const std::string text = Port_Facts_Text(40);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_FALSE(line.ends_with("/")) << line;
        // Only a word longer than the width may overrun it.
        if (line.size() > 40) {
            EXPECT_EQ(line.find(' ', line.find_first_not_of(' ')), std::string::npos) << line;
        }
    }
    EXPECT_EQ(Flowed(Port_Facts_Text(40)), Flowed(Port_Facts_Text(0)));
}

TEST(Port_Facts, EndTheHelp)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = ::open_memstream(&text, &size);
    char name[] = "doririvi-manager", help[] = "--help";
    char *argv[] = {name, help, nullptr};
    int argc = 2;
    Program_Options options;
    EXPECT_EQ(Take_Options(argc, argv, Program_Option_Table(), options, out, stderr), 0);
    std::fclose(out);
    const std::string shown(text, size);
    std::free(text);
    EXPECT_TRUE(shown.ends_with(Port_Facts_Text(76))) << shown;
}

class Serial_Ports_Box : public Form_Fixture {};

TEST_F(Serial_Ports_Box, ShowsTheFactsInLinesOfItsOwn)
{
    QString text;
    bool wraps = true;
    With_Dialogs([&] { form->Serial_Ports_Action->trigger(); },
                 {[&](QWidget *w) {
                     EXPECT_EQ(w->windowTitle(), "Serial Ports");
                     const auto *label = w->findChild<QLabel *>(QStringLiteral("Serial_Ports_Text"));
                     ASSERT_NE(label, nullptr);
                     text = label->text();
                     wraps = label->wordWrap();
                     static_cast<QDialog *>(w)->accept();
                 }});
    EXPECT_EQ(Flowed(text.toStdString() + "\n"), Flowed(Port_Facts_Text(0)));
    // Its lines are the ones given, none broken after a slash.
    EXPECT_FALSE(wraps);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        EXPECT_FALSE(line.endsWith(QLatin1Char('/'))) << line.toStdString();
        EXPECT_LE(line.size(), 72) << line.toStdString();
    }
}

} // namespace
