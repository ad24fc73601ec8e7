// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The local backup, switching profile or mode, signing out and wiping. Whatever replaces the
// home screen closes the settings first.
SettingsPage {
    id: page
    objectName: "dataPage"
    title: Tr.t("data_and_account")

    // An export or restore is running.
    readonly property bool busy: dataState.busy

    DataPageState {
        id: dataState
        onCloseToHome: Navigator.closeToHome(page)
    }

    SettingsSection {
        objectName: "dataBackup"
        visible: dataState.isLocal
        title: Tr.t("data")
        SettingsRow {
            objectName: "dataRow_backup_export"
            iconName: "upload"
            title: Tr.t("backup_export")
            subtitle: Tr.t("backup_export_desc")
            tappable: !dataState.busy
            enabled: !dataState.busy
            onTapped: dataState.exportBackup()
        }
        SettingsRow {
            objectName: "dataRow_backup_restore"
            iconName: "download"
            title: Tr.t("backup_restore")
            subtitle: Tr.t("backup_restore_desc")
            tappable: !dataState.busy
            enabled: !dataState.busy
            onTapped: dataState.restoreBackup()
        }
        BusyIndicator {
            objectName: "dataBusy"
            visible: dataState.busy
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
        }
    }
    SettingsSection {
        objectName: "dataAccount"
        visible: dataState.hasRepo
        title: Tr.t("account")
        SettingsRow {
            objectName: "dataRow_switch_profile"
            visible: dataState.isLocal
            iconName: "switch_account"
            title: Tr.t("switch_profile")
            tappable: true
            onTapped: dataState.switchProfile()
        }
        SettingsRow {
            objectName: "dataRow_switch_mode"
            iconName: "refresh"
            title: Tr.t("switch_mode")
            subtitle: Tr.t("switch_mode_desc")
            tappable: true
            onTapped: dataState.switchMode()
        }
        SettingsRow {
            objectName: "dataRow_logout"
            visible: dataState.isOnline
            iconName: "logout"
            title: Tr.t("logout")
            subtitle: Tr.t("logout_desc")
            tappable: true
            onTapped: dataState.signOut()
        }
        SettingsRow {
            objectName: dataState.isOnline ? "dataRow_logout_wipe" : "dataRow_wipe_local"
            title: dataState.isOnline ? Tr.t("logout_wipe") : Tr.t("wipe_local")
            subtitle: dataState.isOnline ? Tr.t("logout_wipe_desc") : Tr.t("wipe_local_desc")
            titleColor: Theme.error
            tappable: true
            onTapped: dataState.wipe()
            leading: Component {
                Icon {
                    name: "delete"
                    color: Theme.error
                }
            }
        }
    }
}
