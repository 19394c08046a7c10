#pragma once
// The rule that every window changing or deleting through a shared recordset keeps: it acts on the
// row it shows, found by its key, and never on the row the shared recordset stands on after another
// window reopened it; when that row is gone, it says so and acts on nothing.
//
// Each window's cases live in a file acting_row_<window>.cpp beside acting_row_tests.cpp and add
// themselves to the table with ActingRowCases; the test runs every case the same way:
//
//   seed              the rows the case needs (at least two, the picked one not first)
//   open              the window, shown as its opener shows it
//   pickAndType       the user picks a row that is not the first and types a change (or asks to
//                     delete it, up to the question)
//   elsewhere         another window reopens the shared recordset the first one uses, as the program
//                     does (the case folder reopening the court list, a search of another client...),
//                     or another copy deletes the picked row, or stores a change of another of its
//                     fields (which the save must leave as that copy stored it), or, while the
//                     window's question waits for the user's answer, stores a row that goes with the
//                     picked one or renames the court the user picked for it
//   save              the user presses the window's save or delete and answers its question
//   check             the picked row got the change and no other row did (or, when it was gone,
//                     nothing changed and the user was told)

#include "ProgramWindows.h"

#include <functional>
#include <string>
#include <vector>

namespace app::testing {

struct ActingRowCase {
    std::string name; // letters, digits and '_' only: it names the test
    std::function<void(ProgramFirm&)> seed;
    std::function<QWidget*(ProgramFirm&)> open;
    std::function<void(ProgramFirm&, QWidget&)> pickAndType;
    std::function<void(ProgramFirm&)> elsewhere;
    std::function<void(ProgramFirm&, QWidget&)> save;
    std::function<void(ProgramFirm&)> check;
};

inline std::vector<ActingRowCase>& actingRowCases() {
    static std::vector<ActingRowCase> cases;
    return cases;
}

// Adds one window's cases to the table, at static initialisation of its file.
struct ActingRowCases {
    explicit ActingRowCases(std::vector<ActingRowCase> cases) {
        for (auto& c : cases)
            actingRowCases().push_back(std::move(c));
    }
};

} // namespace app::testing
