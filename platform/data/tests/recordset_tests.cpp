#include "TestDb.h"

using data::ReopenRecordset;

TEST_F(FreshDatabase, SmokeOpenAddReadBack) {
    auto& rs = env.rsjusgado();
    ASSERT_TRUE(ReopenRecordset(rs).ok());
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value("JUZGADO").toString(), QStringLiteral("De todos los Juzgados"));
    ASSERT_TRUE(rs.addNew().ok());
    ASSERT_TRUE(rs.setValue("juzgado", QStringLiteral("Civil 1")).ok());
    ASSERT_TRUE(rs.update().ok());
    EXPECT_EQ(rs.value("Id").toLongLong(), 2);
    EXPECT_EQ(rs.recordCount(), 2);
}
