// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stores a property's new value and announces it, only when it moved.
template<typename Object, typename T, typename Signal>
void assignAndNotify(Object *object, T &field, const T &value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(object->*changed)();
}
