#pragma once

#include "core/storage/box_value.h"
#include "features/servers/domain/server.h"

#include <stdexcept>

namespace tessivar::servers {

// A stored server map that cannot be read; what() says which key and why, in French.
class ServerMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored map: seventeen keys in field order, absent values as null.
storage::BoxValue::Map toMap(const Server &server);
// Throws ServerMapError (no partial record) when a required key is missing, a value has
// the wrong kind, or a date does not parse.
Server serverFromMap(const storage::BoxValue &map);

} // namespace tessivar::servers
