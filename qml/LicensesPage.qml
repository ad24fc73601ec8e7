// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The licences of the program and of the libraries in it.
SettingsPage {
    id: page
    objectName: "licensesPage"
    title: Tr.t("licenses")
    property var licenses: []

    SettingsSection {
        footer: Tr.t("licenses_notice", { app: "Varnel" })
        Repeater {
            model: page.licenses
            SettingsRow {
                required property var modelData
                title: modelData.name
                subtitle: modelData.license
            }
        }
    }
}
