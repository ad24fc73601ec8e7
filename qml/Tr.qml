// SPDX-License-Identifier: GPL-3.0-or-later
pragma Singleton
import QtQuick
import Varnel.Ui

// Every text of the views goes through here: reading the revision makes each binding that shows a
// translation depend on the language, so a switch re-evaluates it.
QtObject {
    function t(key, params) {
        return Translations.revision >= 0 ? Translations.t(key, params) : ""
    }
}
