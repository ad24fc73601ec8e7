// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The program's picture, name and version, the manual update check, the licences and every
// release's notes.
SettingsPage {
    id: page
    objectName: "aboutPage"
    title: Tr.t("about_app", { app: "Varnel" })

    AboutPageState { id: about; objectName: "aboutState" }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: header.implicitHeight + 40
        color: Theme.surface
        ColumnLayout {
            id: header
            anchors.centerIn: parent
            spacing: 0
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 84
                implicitHeight: 84
                RoundImage {
                    id: picture
                    objectName: "aboutPicture"
                    anchors.fill: parent
                    cornerRadius: 22
                    path: ":/Varnel/Ui/tray/tray.png"
                }
                Icon {
                    anchors.centerIn: parent
                    visible: picture.status === RoundImage.Error
                    name: "forum"
                    size: 84
                    color: Theme.primary
                }
            }
            Item { Layout.preferredHeight: 12 }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Varnel"
                font.pixelSize: 22 * Theme.textScale
                font.weight: 700
            }
            Label {
                objectName: "aboutVersion"
                Layout.alignment: Qt.AlignHCenter
                text: about.versionText
                color: Theme.onSurfaceVariant
            }
        }
    }
    Item { Layout.preferredHeight: 10 }

    SettingsSection {
        footer: about.footer
        SettingsRow {
            objectName: "aboutCheckUpdates"
            title: Tr.t("check_updates")
            enabled: about.canCheck
            tappable: about.canCheck
            leading: Component {
                Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    BusyIndicator {
                        objectName: "aboutCheckBusy"
                        anchors.fill: parent
                        padding: 0
                        visible: about.busy
                        running: about.busy
                    }
                    Icon {
                        visible: !about.busy
                        name: "system_update"
                        color: Theme.primary
                    }
                }
            }
            onTapped: about.check()
        }
        SettingsRow {
            objectName: "aboutLicenses"
            iconName: "description"
            title: Tr.t("licenses")
            tappable: true
            onTapped: page.push(licensesPage, {})
        }
    }

    SettingsSection {
        title: Tr.t("changelog")
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 4
            Repeater {
                model: about.changelog
                ChangelogBlock {
                    required property var modelData
                    Layout.fillWidth: true
                    entry: modelData
                }
            }
        }
    }

    Component {
        id: licensesPage
        LicensesPage { licenses: about.licenses }
    }
}
