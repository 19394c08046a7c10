/*
 * The checks here hold the pieces of code in a Markdown guide against a source tree and return
 * each disagreement as a line of text. A SourceTree comes first: its constructor walks the root
 * once, collects the declared targets and benchmarks, and joins the source and CMake text outside
 * docs/ into one string. The checks then cut the guide with codeSpans() and judge the pieces
 * against that snapshot, though checkPaths() also asks the file system at the time of the call.
 * checkIncludeRules() works from a table in the guide instead, and reads the source files again to
 * look at their include lines.
 */
#include "DocsCheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace docscheck {

namespace {

// Binary mode keeps the bytes as they stand on disk. A file that cannot be opened raises no error:
// the iterators meet at once and the text is empty, so such a file adds no targets and no names.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes blanks and tabs off both ends: for "  a b " first is 2 and last is 4, which gives "a b".
// Text of nothing but blanks has no first position and returns empty before the subtraction.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Splits at runs of white space, so no empty word comes out, however the text is spaced.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The cast matters: std::isalnum is undefined for a negative char, and a byte of an accented
// letter is negative where char is signed.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Folders of the tree never read: build folders (build, build-asan …) and version control.
bool skippedFolder(const fs::path& relative) {
    // Looks at the first component below the root and compares its beginning, so build-asan is
    // passed over while lib/build, whose first component is lib, is read.
    const std::string first = relative.begin()->string();
    return first.rfind("build", 0) == 0 || first == ".git" || first == ".cache";
}

// Names that stand for folders of the firm's data folder, not of the source tree.
bool dataFolderName(const std::string& first) {
    return first == "Documentos" || first == "Recursos" || first == "Backups";
}

// Whether a word written in code is meant as a path of the repository (or of build/).
bool pathCandidate(const std::string& w) {
    // A word without a slash could be a plain name, so it is no path. This test also turns away an
    // empty word, which stripPunctuation() can leave from "()", and so must come before front()
    // below.
    if (w.find('/') == std::string::npos) return false;
    // An equals sign marks a setting such as QT_QPA_PLATFORM=offscreen or a=b/c, and "://" an
    // address; neither is a path of the tree.
    if (w.find_first_of("\"'=`") != std::string::npos || w.find("://") != std::string::npos) return false;
    // The first character alone can rule a word out: "/" starts an absolute path, "~" one in the
    // home folder, "$" a variable, "-" an option, and "<" a placeholder with nothing before it to
    // look up.
    if (std::string("/~$-:<|#").find(w.front()) != std::string::npos) return false;
    return !dataFolderName(w.substr(0, w.find('/')));
}

// Takes off the punctuation a sentence or a command puts around a path: "(lib/Thing.h)," loses the
// bracket in front, then the comma and the bracket behind. A final slash stays, because
// pathProblem() reads it as the demand for a folder.
std::string stripPunctuation(std::string w) {
    while (!w.empty() && (w.front() == '(' || w.front() == '['))
        w.erase(w.begin());
    while (!w.empty() && std::string("),;]").find(w.back()) != std::string::npos)
        w.pop_back();
    return w;
}

// The targets a CMakeLists.txt declares: the first argument of add_executable(, add_library(,
// add_custom_target(, torvane_add_test( and torvane_add_benchmark(, and the NAME a desktop test is
// given by torvane_add_x_test(. The second of each pair says
// whether it is a benchmark.
std::vector<std::pair<std::string, bool>> declaredTargets(const std::string& text) {
    // The text is searched for each command name with its bracket, not parsed as CMake. The same
    // table of commands decides which targets count as benchmarks, by comparing the command in the
    // inner loop.
    static const char* const commands[] = {"add_executable", "add_library", "add_custom_target",
                                           "torvane_add_test", "torvane_add_benchmark"};
    std::vector<std::pair<std::string, bool>> out;
    for (const std::string command : commands)
        for (auto at = text.find(command + "("); at != std::string::npos;
             at = text.find(command + "(", at + 1)) {
            // A match must begin a word: in my_add_library( the letter before it is a word
            // character, so that call belongs to another command.
            if (at > 0 && isWordChar(text[at - 1])) continue;
            auto name = at + command.size() + 1;
            // The name may stand on the line after the bracket, so line breaks are skipped like
            // blanks.
            while (name < text.size() && std::isspace(static_cast<unsigned char>(text[name])))
                ++name;
            auto end = name;
            while (end < text.size() && (isWordChar(text[end]) || text[end] == '-'))
                ++end;
            // An argument that is not a plain name, such as ${NAME}, stops the scan at its first
            // character; name and end are then equal and nothing is recorded.
            // torvane_add_benchmark(lib_bench SOURCES b.cpp) records lib_bench with true.
            if (end > name)
                out.emplace_back(text.substr(name, end - name), command == "torvane_add_benchmark");
        }
    // A test program run a second time on a desktop under another name: torvane_add_x_test(target
    // NAME name ...).
    const std::string desktop = "torvane_add_x_test(";
    // For torvane_add_x_test(data_tests NAME data_x_tests) this records data_x_tests; the first
    // argument is passed over, since it names a program declared elsewhere.
    for (auto at = text.find(desktop); at != std::string::npos; at = text.find(desktop, at + 1)) {
        if (at > 0 && isWordChar(text[at - 1])) continue;
        const auto close = text.find(')', at);
        const auto named = text.find(" NAME ", at);
        // The search for NAME runs on through the rest of the text and may land in a later call. A
        // position behind this call's closing bracket therefore means that this call has none.
        if (named == std::string::npos || named > close) continue;
        // Six is the length of " NAME " with both its blanks, so the scan starts on the first
        // letter of the name.
        auto name = named + 6;
        auto end = name;
        while (end < close && (isWordChar(text[end]) || text[end] == '-'))
            ++end;
        if (end > name) out.emplace_back(text.substr(name, end - name), false);
    }
    return out;
}

// A test or benchmark target's name: lower case, ending in _tests or _bench.
bool targetName(const std::string& s) {
    // Judges the shape alone; whether such a target exists is for SourceTree::declares(). The
    // first character must be a letter, so "_tests" is no target name, and x_tests_more fails at
    // the ending.
    if (s.empty() || !std::islower(static_cast<unsigned char>(s.front()))) return false;
    if (!std::all_of(s.begin(), s.end(), [](char c) {
            return std::islower(static_cast<unsigned char>(c)) ||
                   std::isdigit(static_cast<unsigned char>(c)) || c == '_';
        }))
        return false;
    return s.ends_with("_tests") || s.ends_with("_bench");
}

// The last name of a piece of code such as `ns::Class::member()` or `function()`; empty when the
// text is no such name or names nothing that a scope or a call marks as code.
std::string codeName(std::string s) {
    // `Thing::run()` loses its brackets and is then cut at "::" into Thing and run, of which run
    // is returned. A bare `Thing` has neither mark and returns empty, because an ordinary word in
    // backticks need not be code.
    const bool call = s.ends_with("()");
    if (call) s.resize(s.size() - 2);
    if (!call && s.find("::") == std::string::npos) return {};
    std::string last;
    for (std::size_t at = 0;;) {
        const auto scope = s.find("::", at);
        std::string part = s.substr(at, scope == std::string::npos ? std::string::npos : scope - at);
        // A destructor is looked up by its class name: `Thing::~Thing()` gives Thing.
        if (!part.empty() && part.front() == '~') part.erase(part.begin());
        // One bad part spoils the whole name. `a::` ends in an empty part, `9lives()` begins with
        // a digit, and `ns::run(int)` holds brackets inside a part, so all three return empty and
        // are not checked.
        if (part.empty() || std::isdigit(static_cast<unsigned char>(part.front())) ||
            !std::all_of(part.begin(), part.end(), isWordChar))
            return {};
        last = part;
        if (scope == std::string::npos) return last;
        at = scope + 2;
    }
}

// The first folder of a line's quoted include ("data" for #include "data/Recordset.h"), or empty.
std::string includedFloor(const std::string& line) {
    // Reads the line by hand so that blanks before and after the "#" and after the word include
    // are accepted.
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return {};
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
    at = line.find_first_not_of(" \t", at + 7);
    // An include in angle brackets stops here, so system and library headers given that way never
    // count as a floor.
    if (at == std::string::npos || line[at] != '"') return {};
    // Finds the slash or the closing quote, whichever comes first. In #include "base/Base.h" the
    // quote is at 9 and the slash at 14, which gives the 4 letters from 10, base. In "Base.h" the
    // closing quote comes first: there is no folder to return.
    const auto slash = line.find_first_of("/\"", at + 1);
    if (slash == std::string::npos || line[slash] != '/' || slash == at + 1) return {};
    return line.substr(at + 1, slash - at - 1);
}

// Returns a reason, or nullopt both when the path is right and when it cannot be judged. The path
// must hold a slash, as pathCandidate() makes sure; the cut after "build/" depends on it.
std::optional<std::string> pathProblem(const SourceTree& tree, const std::string& path) {
    const fs::path& root = tree.root();
    const std::string first = path.substr(0, path.find('/'));
    // Without a placeholder cut is npos and known is the whole path; with one, known is the part
    // that must exist as written.
    const auto cut = path.find_first_of("<*{");
    const std::string known = path.substr(0, cut);
    if (first == "build") {
        const std::string rest = path.substr(6);
        // A folder under build/ or a name with a placeholder stands for no single target, so it
        // passes.
        if (cut != std::string::npos || rest.empty() || rest.back() == '/') return std::nullopt;
        // Programs are checked against the build's declarations and not on disk, so the tree need
        // not have been built. build/lib/lib_tool gives folder lib and target lib_tool;
        // build/lib_tool gives an empty folder, for which declares() accepts a target of any
        // folder.
        const auto slash = rest.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : rest.substr(0, slash);
        const std::string target = rest.substr(slash == std::string::npos ? 0 : slash + 1);
        if (tree.declares(folder, target)) return std::nullopt;
        return "no target " + target + " is declared in " + (folder.empty() ? "" : folder + "/") +
               "CMakeLists.txt";
    }
    // Other build folders, such as build-asan/, are accepted unread. An empty known part means the
    // path begins with a placeholder, which leaves nothing to look up.
    if (first.rfind("build-", 0) == 0 || known.empty()) return std::nullopt;
    // In lib/<name>.h the known part is lib/, ending in a slash, so the folder alone is checked,
    // just as for a full path that ends in one.
    if (cut == std::string::npos || known.back() == '/') {
        std::string plain = known;
        const bool folder = plain.back() == '/';
        if (folder) plain.pop_back();
        const fs::path at = root / plain;
        if (folder ? fs::is_directory(at) : fs::exists(at)) return std::nullopt;
        return std::string(folder ? "no such folder" : "no such file or folder");
    }
    // A placeholder inside a name: some entry of the folder must begin as written.
    const auto slash = known.rfind('/');
    // For lib/Th<ing>.h the folder is lib and the stem Th, and an entry such as Thing.h satisfies
    // it.
    const fs::path folder = root / known.substr(0, slash);
    const std::string stem = known.substr(slash + 1);
    // The folder is tested first because directory_iterator throws when it cannot open one.
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(stem, 0) == 0) return std::nullopt;
    return std::string("nothing matches it");
}

} // namespace

// Fenced lines come out whole, inline spans without their backticks, in the order of the text.
// Lines count from 1, fence markers and blank lines included, so a finding points at the right
// line of the guide.
std::vector<CodeSpan> codeSpans(const std::string& markdown) {
    std::vector<CodeSpan> spans;
    std::istringstream in(markdown);
    bool fenced = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // The marker may be indented and may name a language after the backticks. It yields no
        // span itself, and a fence left open runs to the end of the text.
        if (trimmed(line).rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (fenced) {
            spans.push_back({line, number});
            continue;
        }
        // Backticks are taken in pairs within one line. One left without a partner ends the line's
        // scan, so a span never reaches into the next line.
        for (auto open = line.find('`'); open != std::string::npos;) {
            const auto close = line.find('`', open + 1);
            if (close == std::string::npos) break;
            spans.push_back({line.substr(open + 1, close - open - 1), number});
            open = line.find('`', close + 1);
        }
    }
    return spans;
}

// Reads the whole tree at construction, and later changes on disk do not reach the targets or the
// joined text. Folders without read permission are skipped, but a root that does not exist makes
// the iterator throw.
SourceTree::SourceTree(fs::path root) : root_(std::move(root)) {
    const auto options = fs::directory_options::skip_permission_denied;
    for (auto it = fs::recursive_directory_iterator(root_, options); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path relative = fs::relative(it->path(), root_);
        if (it->is_directory()) {
            // Must happen before the loop advances, for that is when the iterator would step down
            // into the folder.
            if (skippedFolder(relative)) it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        const std::string extension = it->path().extension().string();
        const bool cmake = name == "CMakeLists.txt" || extension == ".cmake";
        const bool source = extension == ".h" || extension == ".cpp" || extension == ".c";
        if (!cmake && !source) continue;
        const std::string text = readFile(it->path());
        // Targets are taken from CMakeLists.txt files alone, since a target is filed under the
        // folder of the file declaring it. A .cmake file adds its text and no targets. For the
        // CMakeLists.txt of the root the folder is empty.
        if (name == "CMakeLists.txt") {
            const std::string folder = relative.parent_path().generic_string();
            for (const auto& [target, benchmark] : declaredTargets(text)) {
                targets_.emplace_back(folder, target);
                if (benchmark) benchmarks_.insert(target);
            }
        }
        // The text of docs/ stays out so that it cannot vouch for the guide: a made-up name in the
        // tests there would otherwise count as named by the sources. Targets declared in docs/
        // still count.
        if (relative.begin()->string() != "docs") {
            sources_ += text;
            // The line break keeps the last word of one file and the first of the next from
            // running together, on which the whole-word search relies.
            sources_ += '\n';
        }
    }
}

bool SourceTree::declares(const std::string& folder, const std::string& target) const {
    return std::any_of(targets_.begin(), targets_.end(), [&](const auto& t) {
        return t.second == target && (folder.empty() || t.first == folder);
    });
}

// Steps from match to match until one stands alone: run is not found in rerun or run_all, but is
// in "void run();". The text is raw, so a name in a comment or a string counts as well.
bool SourceTree::mentions(const std::string& word) const {
    for (auto at = sources_.find(word); at != std::string::npos; at = sources_.find(word, at + 1)) {
        const bool startsWord = at == 0 || !isWordChar(sources_[at - 1]);
        const auto end = at + word.size();
        const bool endsWord = end >= sources_.size() || !isWordChar(sources_[end]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

// A span may be a whole command line, so each of its words is judged by itself: of "scripts/go
// --fast" the first is looked up and the second, having no slash, is not.
std::vector<std::string> checkPaths(const SourceTree& tree, const std::string& file,
                                    const std::string& markdown) {
    std::vector<std::string> findings;
    for (const CodeSpan& span : codeSpans(markdown))
        for (const std::string& raw : words(span.text)) {
            const std::string w = stripPunctuation(raw);
            if (!pathCandidate(w)) continue;
            if (const auto problem = pathProblem(tree, w))
                findings.push_back(file + ":" + std::to_string(span.line) + ": " + w + ": " + *problem);
        }
    return findings;
}

// Here the span is taken whole, so `plain words` fits neither shape and is passed over. Of a
// scoped name just the last part is looked up: `Other::run` passes when run stands anywhere in the
// sources, whatever Other is.
std::vector<std::string> checkNames(const SourceTree& tree, const std::string& file,
                                    const std::string& markdown) {
    std::vector<std::string> findings;
    for (const CodeSpan& span : codeSpans(markdown)) {
        const std::string text = trimmed(span.text);
        const std::string where = file + ":" + std::to_string(span.line) + ": " + text + ": ";
        if (targetName(text)) {
            // The empty folder lets the target be declared anywhere in the tree, because a bare
            // name does not say where it lives.
            if (!tree.declares({}, text)) findings.push_back(where + "no such test or benchmark target");
        } else if (const std::string name = codeName(text); !name.empty() && !tree.mentions(name)) {
            findings.push_back(where + "the sources never name " + name);
        }
    }
    return findings;
}

// Runs the other way round from the other checks, from the build to the guide. A benchmark counts
// as named when a span equals it exactly, so `lib_bench --fast` or the name outside backticks does
// not do.
std::vector<std::string> checkBenchmarksNamed(const SourceTree& tree, const std::string& markdown) {
    std::set<std::string> named;
    for (const CodeSpan& span : codeSpans(markdown))
        named.insert(trimmed(span.text));
    std::vector<std::string> findings;
    for (const std::string& benchmark : tree.benchmarks())
        if (!named.count(benchmark)) findings.push_back("the benchmark " + benchmark + " is not named");
    // Without this an empty set would give no findings, and the check would pass having compared
    // nothing.
    if (tree.benchmarks().empty())
        findings.push_back("the build declares no benchmark: the check reads nothing");
    return findings;
}

// Works in three steps: the table becomes rules by folder, the rules are spread over the real
// folders, and the include lines of those folders are held against them. Floors are known by their
// last folder name, since that is how the quoted includes begin.
std::vector<std::string> checkIncludeRules(const SourceTree& tree, const std::string& markdown) {
    const fs::path& root = tree.root();
    struct Rule {
        // Lifts the limit for the folder's own includes. The folder is still a floor, so other
        // folders need it in their row before they may include it.
        bool anything = false;
        std::set<std::string> floors;
    };
    std::map<std::string, Rule> rules; // folder without its last slash ("app/*" for every other)
    std::vector<std::string> findings;

    // The table: its rows from the header "| Folder | May include" to the first line that is not one.
    std::istringstream in(markdown);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| Folder | May include", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        // The first line that does not begin with a bar ends the reading, so later tables in the
        // same document are not taken in.
        if (line.rfind("|", 0) != 0) break;
        std::vector<std::string> cells;
        // Dropping the first bar makes cell 0 the folder column: "| `lib/` | base | x |" gives
        // `lib/`, base and x.
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');)
            cells.push_back(trimmed(cell));
        // Passes over the divider line below the header and rows too short to hold a rule.
        if (cells.size() < 2 || cells[0].rfind("---", 0) == 0) continue;
        Rule rule;
        // A cell that says "nothing of ours" leaves floors empty, which allows the folder's own
        // floor and no other. Other text is a list parted by commas, so "base, data" gives two
        // floors.
        if (cells[1] == "anything") {
            rule.anything = true;
        } else if (cells[1] != "nothing of ours") {
            std::stringstream list(cells[1]);
            for (std::string floor; std::getline(list, floor, ',');)
                rule.floors.insert(trimmed(floor));
        }
        // One row may name several folders, each in backticks, and all get a copy of its rule. A
        // folder named in two rows keeps the later one.
        for (const CodeSpan& folder : codeSpans(cells[0])) {
            std::string name = folder.text;
            if (!name.empty() && name.back() == '/') name.pop_back();
            rules[name] = rule;
        }
    }
    // A renamed header or a table cut short must not pass as a table without faults, so it is
    // returned as the sole finding. Folders are counted here, not rows.
    if (rules.size() < 5)
        return {"the include table (\"| Folder | May include\") was not found or is too short"};

    // The folders each rule holds for, and the names of every floor.
    std::map<std::string, const Rule*> folders;
    std::set<std::string> floorNames;
    for (const auto& [folder, rule] : rules) {
        if (folder.ends_with("/*")) continue;
        folders[folder] = &rule;
        // For platform/data the floor is data, matching an include such as "data/Recordset.h".
        floorNames.insert(fs::path(folder).filename().string());
    }
    for (const auto& [folder, rule] : rules) {
        if (!folder.ends_with("/*")) continue;
        const fs::path parent = root / folder.substr(0, folder.size() - 2);
        if (!fs::is_directory(parent)) continue;
        for (const auto& entry : fs::directory_iterator(parent)) {
            if (!entry.is_directory()) continue;
            const std::string name = fs::relative(entry.path(), root).generic_string();
            floorNames.insert(entry.path().filename().string());
            if (!folders.count(name)) folders[name] = &rule;
        }
    }
    // A misspelt floor would match no include and stay unnoticed, so each name in the second
    // column must be one of the floors gathered above.
    for (const auto& [folder, rule] : rules)
        for (const std::string& floor : rule.floors)
            if (!floorNames.count(floor))
                findings.push_back("the row of " + folder + " names " + floor +
                                   ", which is no floor of the table");

    static const std::set<std::string> notOwnSources = {"tests", "bench", "gallery", "tools", "fuzz"};
    for (const auto& [folder, rule] : folders) {
        if (rule->anything) continue;
        const fs::path base = root / folder;
        if (!fs::is_directory(base)) {
            findings.push_back("the include table names " + folder + "/, which does not exist");
            continue;
        }
        const std::string own = fs::path(folder).filename().string();
        for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator();
             ++it) {
            if (it->is_directory()) {
                // Folders with these names are left out at any depth: what a floor's tests or
                // tools include says nothing about the floor itself.
                if (notOwnSources.count(it->path().filename().string())) it.disable_recursion_pending();
                continue;
            }
            const std::string extension = it->path().extension().string();
            if (extension != ".h" && extension != ".cpp" && extension != ".c") continue;
            std::istringstream text(readFile(it->path()));
            int number = 0;
            for (std::string line; std::getline(text, line);) {
                ++number;
                const std::string floor = includedFloor(line);
                // An include passes when it has no folder, stays in its own floor, names something
                // that is no floor, such as a library's folder, or is allowed by the row. What
                // remains is a known floor that the row leaves out.
                if (floor.empty() || floor == own || !floorNames.count(floor) || rule->floors.count(floor))
                    continue;
                findings.push_back(fs::relative(it->path(), root).generic_string() + ":" +
                                   std::to_string(number) + ": includes the floor " + floor +
                                   ", which the row of " + folder + "/ does not allow");
            }
        }
    }
    return findings;
}

} // namespace docscheck
