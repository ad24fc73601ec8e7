// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/login_failure.h"

#include "core/errors.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// Turns the exception of a failed sign-in or registration into the message key and cloud-password
// details that the login screen shows. LoginFailure::of rethrows the stored exception and sorts it
// by type; address and server errors pass on to fromAddress and fromServer, which choose by error
// code. hintOf supplies the hint for the two server codes that open or keep the cloud step, and
// gives an empty string when the details hold no text hint.
QString hintOf(const ApiException &e)
{
    const auto &details = e.details();
    if (!details.is_object())
        return {};
    const auto hint = details.find("hint");
    if (hint == details.end() || !hint->is_string())
        return {};
    return QString::fromStdString(hint->get<std::string>());
}

LoginFailure fromServer(const ApiException &e)
{
    // Several codes may share one message: both "locked" and "rate_limited" give
    // error_rate_limited. A code missing from this table and from the two cases below ends as
    // error_server.
    static const QHash<QString, QString> keys{
        {u"bad_credentials"_s, u"error_bad_credentials"_s},
        {u"username_taken"_s, u"error_username_taken"_s},
        {u"invalid_username"_s, u"error_invalid_username"_s},
        {u"weak_password"_s, u"error_weak_password"_s},
        {u"locked"_s, u"error_rate_limited"_s},
        {u"rate_limited"_s, u"error_rate_limited"_s},
    };
    // The key stays empty because being asked for the cloud password is a next step, not an error
    // to show.
    if (e.code() == u"cloud_password_required")
        return {QString(), true, hintOf(e)};
    if (e.code() == u"bad_cloud_password")
        return {u"error_bad_cloud_password"_s, true, hintOf(e)};
    return {keys.value(e.code(), u"error_server"_s)};
}

// normalizeServerUrl refuses an address with one of these; any other FormatError is no address
// error but a bad answer further on.
LoginFailure fromAddress(const FormatError &e)
{
    if (e.message() == u"https_required")
        return {u"error_https_required"_s};
    if (e.message() == u"empty" || e.message() == u"bad_url")
        return {u"error_bad_url"_s};
    return {u"error_generic"_s};
}

} // namespace

LoginFailure LoginFailure::of(const std::exception_ptr &failure)
{
    try {
        // The pointer must not be null, since rethrowing a null one is undefined; the login screen
        // calls this only after it has caught something.
        std::rethrow_exception(failure);
    } catch (const RepositoryException &e) {
        // The repository's code is used as the translation key unchanged.
        return {e.code()};
    } catch (const FormatError &e) {
        return fromAddress(e);
    } catch (const NetworkException &) {
        return {u"error_offline"_s};
    } catch (const ApiException &e) {
        return fromServer(e);
    } catch (...) {
        return {u"error_generic"_s};
    }
}
