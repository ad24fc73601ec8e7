# SPDX-License-Identifier: GPL-3.0-or-later
# Replaces the program folder with the contents of a downloaded archive once the program has
# ended, then starts the program again. Every input arrives as a parameter; nothing is ever
# written into this text. Windows PowerShell 5.1.
param(
    [Parameter(Mandatory = $true)][int]$ProcessId,
    [Parameter(Mandatory = $true)][string]$Zip,
    [Parameter(Mandatory = $true)][string]$AppDir,
    [Parameter(Mandatory = $true)][string]$Exe
)

$ErrorActionPreference = 'Stop'
$work = Split-Path -Parent $Zip
$logFile = Join-Path $work 'update.log'

function Write-Log([string]$message) {
    $line = '{0:u} {1}' -f (Get-Date), $message
    Add-Content -LiteralPath $logFile -Value $line
}

try {
    for ($i = 0; $i -lt 120; $i++) {
        if (-not (Get-Process -Id $ProcessId -ErrorAction SilentlyContinue)) { break }
        Start-Sleep -Milliseconds 500
    }
    Start-Sleep -Milliseconds 500

    $unpacked = Join-Path $work 'unpacked'
    if (Test-Path -LiteralPath $unpacked) { Remove-Item -LiteralPath $unpacked -Recurse -Force }
    Expand-Archive -LiteralPath $Zip -DestinationPath $unpacked -Force

    # Archives made from the release folder itself hold it as their one top-level entry.
    $source = $unpacked
    $entries = @(Get-ChildItem -LiteralPath $unpacked -Force)
    if ($entries.Count -eq 1 -and $entries[0].PSIsContainer) { $source = $entries[0].FullName }

    $exeName = Split-Path -Leaf $Exe
    if (-not (Test-Path -LiteralPath (Join-Path $source $exeName) -PathType Leaf)) {
        throw 'exe not found in the archive'
    }

    $backup = Join-Path $work 'backup'
    if (Test-Path -LiteralPath $backup) { Remove-Item -LiteralPath $backup -Recurse -Force }
    Copy-Item -LiteralPath $AppDir -Destination $backup -Recurse -Force

    try {
        Get-ChildItem -LiteralPath $source -Force | Copy-Item -Destination $AppDir -Recurse -Force
        Write-Log 'updated'
    } catch {
        Write-Log ('copy failed, restoring: ' + $_.Exception.Message)
        Get-ChildItem -LiteralPath $backup -Force | Copy-Item -Destination $AppDir -Recurse -Force
    }
} catch {
    Write-Log ('failed: ' + $_.Exception.Message)
} finally {
    Start-Process -FilePath $Exe -WorkingDirectory $AppDir
}
