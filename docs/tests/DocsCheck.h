#pragma once
// What the maintainers' guide (docs/*.md) says that the source tree can prove, checked against the
// tree, so that the guide cannot drift from the code unseen:
//   - a repository path written in code (`platform/data/Recordset.h`, a command's words) exists;
//     a part from "<", "*" or "{" on is a placeholder, and the part before it must exist;
//   - a program under build/ (`build/app/listings/app_listings_bench`) is a target declared by the
//     CMakeLists.txt of the folder named;
//   - a test or benchmark name (`data_tests`, `report_bench`) is a declared target;
//   - a code name with "::" or "()" (`Recordset::update()`) appears in the sources;
//   - the guide names every benchmark target of the build;
//   - the include table of the layout guide holds for every folder it names.
// Each check returns its findings, one readable line each; none means the guide agrees.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace docscheck {

// A piece of code written in the guide: an inline `span`, or a line of a fenced block.
struct CodeSpan {
    std::string text;
    int line = 0;
};
[[nodiscard]] std::vector<CodeSpan> codeSpans(const std::string& markdown);

// Everything the checks read of the tree, read once.
class SourceTree {
public:
    explicit SourceTree(std::filesystem::path root);

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    // Targets declared (add_executable, add_library, add_custom_target, torvane_add_test,
    // torvane_add_benchmark) by
    // the CMakeLists.txt of `folder` (relative), or by any when `folder` is empty.
    [[nodiscard]] bool declares(const std::string& folder, const std::string& target) const;
    [[nodiscard]] const std::set<std::string>& benchmarks() const { return benchmarks_; }
    // Whether `word` stands as a whole word in a source or CMake file outside docs/.
    [[nodiscard]] bool mentions(const std::string& word) const;

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::string>> targets_; // folder, target
    std::set<std::string> benchmarks_;
    std::string sources_; // every source and CMake file, one after the other
};

// `file` names the document in the findings.
[[nodiscard]] std::vector<std::string> checkPaths(const SourceTree& tree, const std::string& file,
                                                  const std::string& markdown);
[[nodiscard]] std::vector<std::string> checkNames(const SourceTree& tree, const std::string& file,
                                                  const std::string& markdown);
[[nodiscard]] std::vector<std::string> checkBenchmarksNamed(const SourceTree& tree,
                                                            const std::string& markdown);
// The table whose header starts "| Folder | May include" in `markdown`, held against the tree.
[[nodiscard]] std::vector<std::string> checkIncludeRules(const SourceTree& tree, const std::string& markdown);

} // namespace docscheck
