#pragma once

#include "core/storage/box_value.h"

#include <QString>

#include <stdexcept>
#include <string>

namespace tessivar::tools {

// A document the inspector cannot turn into a box value; what() is the UTF-8 message.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line of JSON (UTF-8) for a value. Reals always carry a point or an exponent so they
// read back as reals; integers never do.
std::string boxValueToJson(const storage::BoxValue &value);
// Integer keys as JSON integers, text keys as JSON strings.
std::string boxKeyToJson(const storage::BoxKey &key);

// Parses a whole JSON document into a box value. Kept apart from QJsonDocument, which
// sorts object keys and folds 1.0 into 1: both would change what gets stored.
// Throws JsonError.
storage::BoxValue parseBoxJson(const QString &text);

} // namespace tessivar::tools
