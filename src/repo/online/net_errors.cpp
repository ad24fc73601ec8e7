// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/net_errors.h"

#include "core/errors.h"

namespace {

// Statuses without a case of their own, such as 401 or 500, share the general server code.
QString codeForStatus(int status)
{
    switch (status) {
    case 403:
        return QStringLiteral("error_forbidden");
    case 404:
        return QStringLiteral("error_not_found");
    case 413:
        return QStringLiteral("error_file_too_large");
    case 429:
        return QStringLiteral("error_rate_limited");
    default:
        return QStringLiteral("error_server");
    }
}

} // namespace

std::exception_ptr mapNetFailure(std::exception_ptr error)
{
    // An exception_ptr cannot be inspected directly, so it is rethrown to let the handlers pick by
    // type; it must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return std::make_exception_ptr(RepositoryException(QStringLiteral("error_offline")));
    } catch (const ApiException &e) {
        return std::make_exception_ptr(RepositoryException(codeForStatus(e.status())));
    } catch (...) {
        // Returning the same pointer keeps the original type and data.
        return error;
    }
}
