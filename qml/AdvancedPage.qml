// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// Closing to the tray, the online account's server address with its move, and link previews.
SettingsPage {
    id: page
    objectName: "advancedPage"
    title: Tr.t("advanced")

    AdvancedPageState { id: advanced }

    SettingsSection {
        title: Tr.t("system_integration")
        footer: Tr.t("close_to_tray_desc")
        SettingsSwitch {
            objectName: "advancedRow_close_to_tray"
            iconName: "tune"
            title: Tr.t("close_to_tray")
            checked: advanced.closeToTray
            onToggleRequested: on => advanced.setCloseToTray(on)
        }
    }
    SettingsSection {
        objectName: "advancedServer"
        visible: advanced.isOnline
        title: Tr.t("server_address")
        footer: Tr.t("move_server_desc")
        SettingsRow {
            objectName: "advancedRow_move_server"
            iconName: "cloud"
            title: advanced.serverAddress
            subtitle: Tr.t("move_server")
            tappable: true
            onTapped: advanced.moveServer()
        }
    }
    SettingsSection {
        title: Tr.t("link_previews_section")
        footer: Tr.t("link_previews_desc")
        SettingsSwitch {
            objectName: "advancedRow_link_previews"
            iconName: "visibility"
            title: Tr.t("link_previews")
            checked: advanced.linkPreviews
            onToggleRequested: on => advanced.setLinkPreviews(on)
        }
    }
}
