// The maintainers' guide held against the source tree (see DocsCheck.h), and the checks themselves
// held against a small tree of their own, where each fault the guide could have is made on purpose.
#include "DocsCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;
using namespace docscheck;

namespace {

// The tree built, or another one given (a merge being prepared, unpacked in a folder of its own).
const fs::path kRoot =
    std::getenv("TORVANE_DOCS_ROOT") ? std::getenv("TORVANE_DOCS_ROOT") : TORVANE_SOURCE_DIR;

// A document that cannot be read comes back empty, which HasItsDocuments then reports for the
// names it lists.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts each finding on an indented line of its own below the message of the failed expectation.
std::string joined(const std::vector<std::string>& findings) {
    std::string out;
    for (const std::string& f : findings)
        out += "\n  " + f;
    return out;
}

// Loads the .md files directly in docs/, not those of folders below it, in whatever order the file
// system lists them. Each test makes its own copy, so one may move strings about without touching
// another.
struct Guide {
    std::vector<std::pair<std::string, std::string>> documents; // name, text
    Guide() {
        for (const auto& entry : fs::directory_iterator(kRoot / "docs"))
            if (entry.path().extension() == ".md")
                documents.emplace_back("docs/" + entry.path().filename().string(), read(entry.path()));
    }
    // An unknown name gives empty text and no error. The benchmark and include checks turn empty
    // text into findings, so a renamed document fails its test instead of passing unread.
    [[nodiscard]] std::string text(const std::string& name) const {
        for (const auto& [n, t] : documents)
            if (n == name) return t;
        return {};
    }
};

// The walk reads the sources of the whole repository, so the tests of the real guide share one
// tree, built at the first call.
const SourceTree& tree() {
    static const SourceTree t(kRoot);
    return t;
}

} // namespace

// The later tests ask for docs/testing.md and docs/layout.md by name; this one says plainly which
// document is gone or empty.
TEST(Guide, HasItsDocuments) {
    const Guide guide;
    for (const char* name : {"docs/README.md", "docs/layout.md", "docs/data.md", "docs/windows.md",
                             "docs/testing.md", "docs/changing.md"})
        EXPECT_FALSE(guide.text(name).empty()) << name;
}

TEST(Guide, NamesOnlyPathsThatExist) {
    const Guide guide;
    std::vector<std::string> findings;
    // Counts the code pieces seen, because a guide without any would give no findings and pass.
    std::size_t spans = 0;
    for (const auto& [name, text] : guide.documents) {
        spans += codeSpans(text).size();
        // The returned vector lives as long as the loop over it, so its strings can be moved out
        // instead of copied.
        for (std::string& f : checkPaths(tree(), name, text))
            findings.push_back(std::move(f));
    }
    EXPECT_GT(spans, 100u) << "the guide holds hardly any code to check";
    EXPECT_TRUE(findings.empty()) << joined(findings);
}

TEST(Guide, NamesOnlyTargetsAndCodeThatExist) {
    const Guide guide;
    std::vector<std::string> findings;
    for (const auto& [name, text] : guide.documents)
        for (std::string& f : checkNames(tree(), name, text))
            findings.push_back(std::move(f));
    EXPECT_TRUE(findings.empty()) << joined(findings);
}

TEST(Guide, NamesEveryBenchmark) {
    // The benchmarks must be named in this one document; a mention elsewhere in the guide does not
    // count.
    const auto findings = checkBenchmarksNamed(tree(), Guide().text("docs/testing.md"));
    EXPECT_TRUE(findings.empty()) << joined(findings);
}

TEST(Guide, IncludeTableHolds) {
    const auto findings = checkIncludeRules(tree(), Guide().text("docs/layout.md"));
    EXPECT_TRUE(findings.empty()) << joined(findings);
}

// A tree of a few files where each check must find what is wrong, and only that.
class Checks : public ::testing::Test {
protected:
    // The order matters: SourceTree reads the files in its constructor, so all of them are written
    // before tree_ is filled. The random suffix keeps test programs running side by side out of
    // each other's folders.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("docs-check-" + std::to_string(std::random_device()()));
        // One benchmark, one plain program and one test, all declared in lib/, so that a path such
        // as build/base/lib_tool names a real target in the wrong folder.
        write("lib/CMakeLists.txt",
              "torvane_add_benchmark(lib_bench SOURCES b.cpp)\n"
              "add_executable(lib_tool main.cpp)\ntorvane_add_test(lib_tests SOURCES t.cpp)\n");
        write("lib/Thing.h", "#include \"base/Base.h\"\nstruct Thing { void run(); };\n");
        // lib may not include top in any table below. The line stands in a tests folder to show
        // that such folders are not judged.
        write("lib/tests/t.cpp", "#include \"top/Top.h\"\n");
        write("base/Base.h", "struct Base {};\n");
        write("top/Top.h", "#include \"lib/Thing.h\"\n");
        write("scripts/go", "#!/bin/sh\n");
        write("build/lib/lib_tool", "a build output the check never reads\n");
        tree_.emplace(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // tree is read.
        std::ofstream(root_ / relative) << text;
    }

    fs::path root_;
    // Optional because the tree can be built no earlier than SetUp(), when its root has been
    // filled.
    std::optional<SourceTree> tree_;
};

TEST_F(Checks, PathsThatAreMissing) {
    const struct {
        const char* markdown;
        const char* found; // the word of the finding; null: nothing is wrong
    } cases[] = {
        {"See `lib/Thing.h`.", nullptr},
        {"See `lib/Missing.h`.", "lib/Missing.h"},
        {"A folder `lib/` and `nolib/`.", "nolib/"},
        {"A file named as a folder: `lib/Thing.h/`.", "lib/Thing.h/"},
        {"Placeholders `lib/<name>.h`, `lib/Th<ing>.h`.", nullptr},
        {"Placeholders `gone/<name>.h`.", "gone/<name>.h"},
        {"Placeholders `lib/Zz<x>.h`.", "lib/Zz<x>.h"},
        {"```\nscripts/go --fast\nscripts/gone --fast\n```", "scripts/gone"},
        {"Run `QT_QPA_PLATFORM=offscreen build/lib/lib_tool --x`.", nullptr},
        {"Run `build/lib/lib_gone`.", "build/lib/lib_gone"},
        {"Run `build/base/lib_tool`.", "build/base/lib_tool"},
        {"Data: `Documentos/<client>`, `~/.local/share/x`, `--data-dir DIR`, `build-asan/`, `a=b/c`.",
         nullptr},
        {"Not code: lib/Missing.h outside backticks.", nullptr},
    };
    for (const auto& c : cases) {
        const auto findings = checkPaths(*tree_, "t.md", c.markdown);
        if (!c.found) {
            EXPECT_TRUE(findings.empty()) << c.markdown << joined(findings);
        } else {
            // Asks for exactly one finding, so a false alarm beside the right one fails too. It
            // must be ASSERT: with no findings the next line would read past the end of an empty
            // vector.
            ASSERT_EQ(findings.size(), 1u) << c.markdown << joined(findings);
            EXPECT_NE(findings[0].find(c.found), std::string::npos) << findings[0];
        }
    }
}

TEST_F(Checks, NamesThatAreMissing) {
    // `Other::run` is right although no Other exists, since the last name alone is looked up;
    // `Gone::~Gone()` fails because the destructor is looked up as Gone.
    const struct {
        const char* markdown;
        const char* found;
    } cases[] = {
        {"`Thing::run()` and `run()` and `lib_tests` and `lib_bench`", nullptr},
        {"`Thing::walk()`", "walk"},
        {"`Other::run`", nullptr},
        {"`gone_tests`", "gone_tests"},
        {"`gone_bench`", "gone_bench"},
        {"`plain words` and `Thing` and `9lives()` and `a::` and `x_tests_more`", nullptr},
        {"`Thing::~Thing()` and `run()`", nullptr},
        {"`Gone::~Gone()`", "Gone"},
    };
    for (const auto& c : cases) {
        const auto findings = checkNames(*tree_, "t.md", c.markdown);
        if (!c.found) {
            EXPECT_TRUE(findings.empty()) << c.markdown << joined(findings);
        } else {
            ASSERT_EQ(findings.size(), 1u) << c.markdown << joined(findings);
            EXPECT_NE(findings[0].find(c.found), std::string::npos) << findings[0];
        }
    }
}

TEST_F(Checks, BenchmarksLeftOut) {
    EXPECT_TRUE(checkBenchmarksNamed(*tree_, "| `lib_bench` | times |").empty());
    // The name stands in the text but outside backticks, which does not count as naming it.
    const auto findings = checkBenchmarksNamed(*tree_, "no benchmark here, lib_bench outside code");
    ASSERT_EQ(findings.size(), 1u) << joined(findings);
    EXPECT_NE(findings[0].find("lib_bench"), std::string::npos);
}

TEST_F(Checks, IncludesAgainstTheTable) {
    const std::string header = "| Folder | May include, besides itself | Why |\n|---|---|---|\n";
    // With lib and base these three rows bring the table to five folders, the fewest
    // checkIncludeRules() accepts. top is a known floor here, so an include of it from lib proper
    // would be reported.
    const std::string rows = "| `scripts/` | nothing of ours | x |\n| `build/` | anything | x |\n"
                             "| `top/` | anything | x |\n";
    const auto check = [&](const std::string& libAndBase) {
        return checkIncludeRules(*tree_, header + libAndBase + rows + "\nAfter the table.\n");
    };
    // lib includes base; its tests include top, which are not its own sources.
    EXPECT_TRUE(check("| `lib/` | base | x |\n| `base/` | nothing of ours | x |\n").empty());
    // The finding is the include of base on the first line of lib/Thing.h. It stays the only one
    // because the include of top in lib/tests is left out.
    auto findings = check("| `lib/` | nothing of ours | x |\n| `base/` | nothing of ours | x |\n");
    ASSERT_EQ(findings.size(), 1u) << joined(findings);
    EXPECT_NE(findings[0].find("lib/Thing.h:1"), std::string::npos) << findings[0];
    // A floor the table does not know is a mistake of the table, not a permission.
    findings = check("| `lib/` | base, bsae | x |\n| `base/` | nothing of ours | x |\n");
    // base is still allowed by the row, so the misspelt floor is all there is to find.
    ASSERT_EQ(findings.size(), 1u) << joined(findings);
    EXPECT_NE(findings[0].find("bsae"), std::string::npos) << findings[0];
    // No table: nothing checked is a finding too.
    EXPECT_FALSE(checkIncludeRules(*tree_, "no table").empty());
}
