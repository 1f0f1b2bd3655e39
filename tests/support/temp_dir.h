/*
 * Gives each test a QTemporaryDir of its own, removed when the fixture is destroyed, with helpers
 * that build paths inside it and read or write whole files.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessivar::test {

// A fresh temporary directory per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    QString path(const QString &name = {}) const {
        return name.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + name;
    }
    static QByteArray readFile(const QString &file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }
    // The ASSERT macros return only from this helper, so a caller keeps running after a failed
    // open or a short write.
    static void writeFile(const QString &file, const QByteArray &data) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        ASSERT_EQ(f.write(data), data.size());
    }

    QTemporaryDir m_dir;
};

} // namespace tessivar::test
