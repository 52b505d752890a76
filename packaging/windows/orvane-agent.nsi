; The Windows installer of Orvane Agent, made by `./run windows --package` with Debian's NSIS:
;   makensis -DVERSION=X.Y -DAGENT_EXE=path\orvane-agent.exe -DAGENT_COM=path\orvane-agent.com
;            -DOUT_FILE=Setup.exe orvane-agent.nsi   (X.Y: project() in CMakeLists.txt)
; Per user, without admin rights: the program goes to %LOCALAPPDATA%\Programs\Orvane Agent, the
; Start-menu entry and the uninstaller's entry to the user's own places. Several users of one PC
; (a shared server, fast user switching) each install and run their own.
; Silent use (/S) takes its choices from the command line:
;   /AUTOSTART      start with Windows, minimised to the tray
;   /SCHEDULE=N     a scheduled task runs `orvane-agent.exe --once` every N minutes
; The uninstaller keeps the data folder (%APPDATA%\Orvane: config.ini, the log) unless given
; /PURGE.
; The agent runs whenever the user is logged on, and Windows does not let a running program be
; replaced: an upgrade or an uninstall first asks the user's agent to quit (orvane-agent --quit),
; and stops with an error rather than leave a half-replaced program. An upgrade starts the agent
; again. Exit status of a silent run: 0 done; 2 stopped (a file could not be replaced, or the
; agent still ran); 4 installed, but the scheduled task could not be made.
; A 64-bit installer for the 64-bit agent: it also runs where Wine has no 32-bit half.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include MUI2.nsh

!define APP "Orvane Agent"
; The scheduled task of installers before 4.1, one name for every user of the PC.
!define OLD_TASK "Orvane Agent sync"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvaneAgent"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; orvane-agent --quit: exit statuses (src/app/exit_status.h).
!define AGENT_QUIT 5
!define STILL_RUNNING 6
!define MUI_ICON "orvane-agent.ico"
!define MUI_UNICON "orvane-agent.ico"

Name "${APP} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
; A file that cannot be replaced stops the installation; a silent one ends with status 2
; instead of leaving the old program behind under the new version's name.
AllowSkipFiles off

Var ScheduleMinutes
Var AgentWasRunning
Var TaskName

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The user's own scheduled task: another user's task of the same name would refuse this one
; ("access denied"), and removing it is not this user's business.
!macro SET_TASK_NAME un
  Call ${un}UserAccount
  StrCpy $TaskName "${APP} sync ($1@$0)"
!macroend

; $0 the user's domain (the PC's name for a local account), $1 the user name.
!macro USER_ACCOUNT un
Function ${un}UserAccount
  ReadEnvStr $0 USERDOMAIN
  ${If} $0 == ""
    ReadEnvStr $0 COMPUTERNAME
  ${EndIf}
  ReadEnvStr $1 USERNAME
FunctionEnd
!macroend
!insertmacro USER_ACCOUNT ""
!insertmacro USER_ACCOUNT "un."

; Asks the user's running agent (the desktop program, or a scheduled run still going) to quit and
; waits for it, through the installed program; sets $AgentWasRunning to 1 when one quit. When
; it still runs: Retry or Cancel, silently Cancel, which stops the (un)installation.
!macro STOP_RUNNING_AGENT un
Function ${un}StopRunningAgent
  StrCpy $AgentWasRunning 0
  IfFileExists "$INSTDIR\orvane-agent.exe" 0 done
  retry:
  DetailPrint "Asking Orvane Agent to quit if it runs..."
  ClearErrors
  ExecWait '"$INSTDIR\orvane-agent.exe" --quit' $0
  ${If} ${Errors}
    Goto done
  ${EndIf}
  ${If} $0 == ${AGENT_QUIT}
    DetailPrint "Orvane Agent was running and has quit."
    StrCpy $AgentWasRunning 1
  ${ElseIf} $0 == ${STILL_RUNNING}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Orvane Agent is still running. Quit it from its tray icon (or wait until its scheduled sync has ended), then choose Retry." /SD IDCANCEL IDRETRY retry
    DetailPrint "Orvane Agent is still running: nothing was changed."
    SetErrorLevel 2
    Abort "Orvane Agent is still running: nothing was changed."
  ${EndIf}
  done:
FunctionEnd
!macroend
!insertmacro STOP_RUNNING_AGENT ""
!insertmacro STOP_RUNNING_AGENT "un."

; $R9 with &, < and > written as XML wants them.
Function XmlEscape
  ${WordReplace} "$R9" "&" "&amp;" "+" $R9
  ${WordReplace} "$R9" "<" "&lt;" "+" $R9
  ${WordReplace} "$R9" ">" "&gt;" "+" $R9
FunctionEnd

; $INSTDIR\sync-task.xml, the scheduled task that schtasks registers (UTF-16, as Task Scheduler
; writes its own): every $ScheduleMinutes minutes from now on, only while the user is logged on
; (no password is stored), also on battery and when the laptop is unplugged during the run, at
; the next chance after a start that was missed (PC off or asleep), at most one at a time and
; for at most an hour.
Function WriteTaskXml
  Call UserAccount
  StrCpy $R9 "$0\$1"
  Call XmlEscape
  StrCpy $R7 $R9
  StrCpy $R9 "$INSTDIR\orvane-agent.exe"
  Call XmlEscape
  StrCpy $R8 $R9
  StrCpy $R9 "\$TaskName"
  Call XmlEscape
  StrCpy $R6 $ScheduleMinutes
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  FileOpen $9 "$INSTDIR\sync-task.xml" w
  FileWriteWord $9 0xFEFF
  FileWriteUTF16LE $9 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $9 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $9 '  <RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $9 '    <URI>$R9</URI>$\r$\n'
  FileWriteUTF16LE $9 '    <Description>Orvane Agent: one sync of Tally to the Orvane portal (orvane-agent --once).</Description>$\r$\n'
  FileWriteUTF16LE $9 '  </RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $9 '  <Triggers>$\r$\n'
  FileWriteUTF16LE $9 '    <TimeTrigger>$\r$\n'
  FileWriteUTF16LE $9 '      <StartBoundary>$2-$1-$0T$4:$5:$6</StartBoundary>$\r$\n'
  FileWriteUTF16LE $9 '      <Repetition>$\r$\n'
  FileWriteUTF16LE $9 '        <Interval>PT$R6M</Interval>$\r$\n'
  FileWriteUTF16LE $9 '        <StopAtDurationEnd>false</StopAtDurationEnd>$\r$\n'
  FileWriteUTF16LE $9 '      </Repetition>$\r$\n'
  FileWriteUTF16LE $9 '      <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $9 '    </TimeTrigger>$\r$\n'
  FileWriteUTF16LE $9 '  </Triggers>$\r$\n'
  FileWriteUTF16LE $9 '  <Principals>$\r$\n'
  FileWriteUTF16LE $9 '    <Principal id="Author">$\r$\n'
  FileWriteUTF16LE $9 '      <UserId>$R7</UserId>$\r$\n'
  FileWriteUTF16LE $9 '      <LogonType>InteractiveToken</LogonType>$\r$\n'
  FileWriteUTF16LE $9 '      <RunLevel>LeastPrivilege</RunLevel>$\r$\n'
  FileWriteUTF16LE $9 '    </Principal>$\r$\n'
  FileWriteUTF16LE $9 '  </Principals>$\r$\n'
  FileWriteUTF16LE $9 '  <Settings>$\r$\n'
  FileWriteUTF16LE $9 '    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>$\r$\n'
  FileWriteUTF16LE $9 '    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>$\r$\n'
  FileWriteUTF16LE $9 '    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>$\r$\n'
  FileWriteUTF16LE $9 '    <StartWhenAvailable>true</StartWhenAvailable>$\r$\n'
  FileWriteUTF16LE $9 '    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>$\r$\n'
  FileWriteUTF16LE $9 '    <IdleSettings>$\r$\n'
  FileWriteUTF16LE $9 '      <StopOnIdleEnd>false</StopOnIdleEnd>$\r$\n'
  FileWriteUTF16LE $9 '      <RestartOnIdle>false</RestartOnIdle>$\r$\n'
  FileWriteUTF16LE $9 '    </IdleSettings>$\r$\n'
  FileWriteUTF16LE $9 '    <AllowStartOnDemand>true</AllowStartOnDemand>$\r$\n'
  FileWriteUTF16LE $9 '    <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $9 '    <Hidden>false</Hidden>$\r$\n'
  FileWriteUTF16LE $9 '    <ExecutionTimeLimit>PT1H</ExecutionTimeLimit>$\r$\n'
  FileWriteUTF16LE $9 '  </Settings>$\r$\n'
  FileWriteUTF16LE $9 '  <Actions Context="Author">$\r$\n'
  FileWriteUTF16LE $9 '    <Exec>$\r$\n'
  FileWriteUTF16LE $9 '      <Command>"$R8"</Command>$\r$\n'
  FileWriteUTF16LE $9 '      <Arguments>--once</Arguments>$\r$\n'
  FileWriteUTF16LE $9 '    </Exec>$\r$\n'
  FileWriteUTF16LE $9 '  </Actions>$\r$\n'
  FileWriteUTF16LE $9 '</Task>$\r$\n'
  FileClose $9
FunctionEnd

; The task of an installer before 4.1 ("Orvane Agent sync", one name for the whole PC) goes when
; it runs this user's program; another user's task of that name stays.
!macro REMOVE_OLD_TASK un
Function ${un}RemoveOldTask
  nsExec::ExecToStack 'schtasks /Query /TN "${OLD_TASK}" /XML'
  Pop $0
  Pop $1
  ${If} $0 == 0
    ${WordFind} "$1" "$INSTDIR\orvane-agent.exe" "E+1{" $2
    ${IfNot} ${Errors}
      nsExec::ExecToLog 'schtasks /Delete /F /TN "${OLD_TASK}"'
      Pop $0
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro REMOVE_OLD_TASK ""
!insertmacro REMOVE_OLD_TASK "un."

Section "${APP}" SecMain
  SectionIn RO
  SetShellVarContext current
  Call StopRunningAgent
  SetOutPath "$INSTDIR"
  File "/oname=orvane-agent.exe" "${AGENT_EXE}"
  ; What cmd and PowerShell run for "orvane-agent": waits for the run and gives its status.
  File "/oname=orvane-agent.com" "${AGENT_COM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\orvane-agent.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvane-agent.exe,0"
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
  !insertmacro SET_TASK_NAME ""
  Call WriteTaskXml
  Call RemoveOldTask
  nsExec::ExecToLog 'schtasks /Create /F /TN "$TaskName" /XML "$INSTDIR\sync-task.xml"'
  Pop $0
  ${If} $0 != 0
    DetailPrint "schtasks could not create the task $TaskName (exit $0)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "The scheduled sync could not be set up (schtasks ended with $0). Orvane Agent is installed; see README for setting up the task by hand." /SD IDOK
    SetErrorLevel 4
  ${EndIf}
SectionEnd

; After an upgrade, the agent that was asked to quit runs again.
Section "-Start the agent again"
  ${If} $AgentWasRunning == 1
    Exec '"$INSTDIR\orvane-agent.exe" --tray'
  ${EndIf}
SectionEnd

; An installation that stopped half-way does not leave the user without the agent it stopped.
Function .onInstFailed
  ${If} $AgentWasRunning == 1
  ${AndIf} ${FileExists} "$INSTDIR\orvane-agent.exe"
    Exec '"$INSTDIR\orvane-agent.exe" --tray'
  ${EndIf}
FunctionEnd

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
  Call un.StopRunningAgent
  !insertmacro SET_TASK_NAME "un."
  nsExec::ExecToLog 'schtasks /Delete /F /TN "$TaskName"'
  Pop $0
  Call un.RemoveOldTask
  DeleteRegValue HKCU "${RUN_KEY}" "OrvaneAgent"
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  Delete "$INSTDIR\orvane-agent.exe"
  Delete "$INSTDIR\orvane-agent.com"
  ${If} ${FileExists} "$INSTDIR\orvane-agent.exe"
  ${OrIf} ${FileExists} "$INSTDIR\orvane-agent.com"
    SetErrorLevel 2
    Abort "Orvane Agent could not be removed: one of its programs is still in use."
  ${EndIf}
  Delete "$INSTDIR\sync-task.xml"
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
