/*
 * Rethrows a stored exception to read its message: empty for null, what() as UTF-8, otherwise a
 * fixed fallback text.
 */
#include "state_holder.h"

#include <stdexcept>

namespace tessivar::state {

QString errorText(const std::exception_ptr &error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

} // namespace tessivar::state
