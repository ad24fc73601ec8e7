// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/theme.h"

Theme::Theme(QObject *parent) : QObject(parent) { }
