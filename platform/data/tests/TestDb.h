/*
 * Gives the tests a gtest fixture whose SetUp opens a data environment on a database in a
 * temporary folder, with helpers that mark the test failed when a statement fails.
 */
#pragma once
// A fresh data folder with quarnel.db for each test.

#include "data/DataEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

struct FreshDatabase : ::testing::Test {
    // Declared before env, so env is destroyed first, while the folder still exists.
    QTemporaryDir dir;
    data::DataEnvironment env;
    QString path() const { return dir.filePath(QStringLiteral("quarnel.db")); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto r = env.open(path());
        ASSERT_TRUE(r.ok()) << r.message().toStdString();
    }
    void exec(const QString& sql, const QVariantList& params = {}) {
        auto r = env.execute(sql, params);
        ASSERT_TRUE(r.ok()) << r.message().toStdString();
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) {
        QVariant v;
        auto r = env.queryValue(sql, params, &v);
        EXPECT_TRUE(r.ok()) << r.message().toStdString();
        return v;
    }
};
