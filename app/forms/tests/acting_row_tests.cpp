// Every window that changes or deletes through a shared recordset acts on the row it shows, after
// another window reopened that recordset between the user's pick and the save (ActingRow.h).

#include "ActingRow.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using app::testing::ActingRowCase;
using app::testing::actingRowCases;
using app::testing::ProgramFirm;

class ActingRow : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ActingRow, ActsOnTheRowTheWindowShows) {
    const ActingRowCase& c = actingRowCases().at(GetParam());
    ProgramFirm firm;
    if (c.seed) c.seed(firm);
    ASSERT_FALSE(HasFatalFailure());
    QWidget* window = c.open(firm);
    ASSERT_TRUE(window) << c.name;
    c.pickAndType(firm, *window);
    ASSERT_FALSE(HasFatalFailure());
    c.elsewhere(firm);
    ASSERT_FALSE(HasFatalFailure());
    c.save(firm, *window);
    ASSERT_FALSE(HasFatalFailure());
    c.check(firm);
}

std::vector<std::size_t> caseIndexes() {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < actingRowCases().size(); ++i)
        indexes.push_back(i);
    return indexes;
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, ActingRow, ::testing::ValuesIn(caseIndexes()),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                             return actingRowCases().at(param.param).name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ActingRow);

} // namespace

// The windows of every case live on one application object for the whole run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
