// SPDX-License-Identifier: GPL-3.0-or-later
// Registration, sign-in, token refresh and logout.
#include "server/request_fields.h"
#include "server/routes.h"

namespace routes {

namespace {

// Turns account requests into JSON answers, leaving accounts, devices and tokens to the server
// state. Registration and login share the answer built here from the ids in the sign-in result, so
// the user and the device must already be stored, since at() throws for an unknown id. Refresh
// answers with the new token pair alone.
HttpResponse signInAnswer(ServerState &state, const ServerSignIn &in)
{
    const ServerDevice &device = state.devices.at(in.deviceId);
    return ok(Json{{"user", state.userJson(state.users.at(in.userId))},
                   {"device", Json{{"id", s(device.id)}, {"device_number", device.number}}},
                   {"access_token", s(in.accessToken)},
                   {"refresh_token", s(in.refreshToken)}});
}

} // namespace

void addAuthRoutes(std::vector<Route> &out)
{
    out.push_back({"POST", QStringLiteral("/api/v1/auth/register"), false, false, [](RouteContext &c) {
                       return signInAnswer(c.state, c.state.registerAccount(c.body));
                   }});
    out.push_back({"POST", QStringLiteral("/api/v1/auth/login"), false, false, [](RouteContext &c) {
                       return signInAnswer(c.state, c.state.login(c.body));
                   }});
    out.push_back({"POST", QStringLiteral("/api/v1/auth/refresh"), false, false, [](RouteContext &c) {
                       // The state hands out both tokens together, so the client has to replace
                       // the pair and not just the access token.
                       const auto [access, refresh] =
                           c.state.refresh(request_fields::text(request_fields::object(c.body), "refresh_token"));
                       return ok(Json{{"access_token", s(access)}, {"refresh_token", s(refresh)}});
                   }});
    // The one route here with its first flag set, and the one whose handler reads c.session.
    out.push_back({"POST", QStringLiteral("/api/v1/auth/logout"), true, false, [](RouteContext &c) {
                       c.state.logout(c.session);
                       return ok();
                   }});
}

} // namespace routes
