// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace app_phase {
Q_NAMESPACE

// Which root screen is up. The order is fixed.
enum class AppPhase { loading, welcome, localProfiles, onlineLogin, home, error };
Q_ENUM_NS(AppPhase)

} // namespace app_phase

using app_phase::AppPhase;
