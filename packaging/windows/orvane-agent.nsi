; The Windows installer of Orvane Agent, made by `./run windows --package` with Debian's NSIS:
;   makensis -DVERSION=4.0 -DAGENT_EXE=path\orvane-agent.exe -DAGENT_COM=path\orvane-agent.com
;            -DOUT_FILE=Setup.exe orvane-agent.nsi
; Per user, without admin rights: the program goes to %LOCALAPPDATA%\Programs\Orvane Agent, the
; Start-menu entry and the uninstaller's entry to the user's own places.
; Silent use (/S) takes its choices from the command line:
;   /AUTOSTART      start with Windows, minimised to the tray
;   /SCHEDULE=N     a scheduled task runs `orvane-agent.exe --once` every N minutes
; The uninstaller keeps the data folder (%APPDATA%\Orvane: config.ini, the log) unless given
; /PURGE.
; A 64-bit installer for the 64-bit agent: it also runs where Wine has no 32-bit half.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define APP "Orvane Agent"
!define TASK "Orvane Agent sync"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvaneAgent"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${APP} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

Var ScheduleMinutes

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "${APP}" SecMain
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=orvane-agent.exe" "${AGENT_EXE}"
  ; What cmd and PowerShell run for "orvane-agent": waits for the run and gives its status.
  File "/oname=orvane-agent.com" "${AGENT_COM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\orvane-agent.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Orvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Start with Windows (minimised to the tray)" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "OrvaneAgent" '"$INSTDIR\orvane-agent.exe" --tray'
SectionEnd

Section /o "Sync on a schedule (orvane-agent --once)" SecSchedule
  ${If} $ScheduleMinutes == ""
    StrCpy $ScheduleMinutes 15
  ${EndIf}
  ; The task runs as the user who installs, only while they are logged on: no password asked.
  nsExec::ExecToLog 'schtasks /Create /F /SC MINUTE /MO $ScheduleMinutes /TN "${TASK}" /TR "\"$INSTDIR\orvane-agent.exe\" --once"'
  Pop $0
  ${If} $0 != 0
    DetailPrint "schtasks could not create the task (exit $0)"
  ${EndIf}
SectionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecAutostart} ${SF_SELECTED}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SCHEDULE=" $R1
  ${IfNot} ${Errors}
    StrCpy $ScheduleMinutes $R1
    SectionSetFlags ${SecSchedule} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  nsExec::ExecToLog 'schtasks /Delete /F /TN "${TASK}"'
  Pop $0
  DeleteRegValue HKCU "${RUN_KEY}" "OrvaneAgent"
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  Delete "$INSTDIR\orvane-agent.exe"
  Delete "$INSTDIR\orvane-agent.com"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The data folder holds the credentials and the watermarks: kept unless asked.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    RMDir /r "$APPDATA\Orvane"
  ${EndIf}
SectionEnd
