// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

enum class Brightness { light, dark };
