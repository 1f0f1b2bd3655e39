#pragma once

#include <QString>

#include <stdexcept>

namespace tessivar::storage {

// Failure of the box store; what() is the UTF-8 message.
class BoxError : public std::runtime_error {
public:
    explicit BoxError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace tessivar::storage
