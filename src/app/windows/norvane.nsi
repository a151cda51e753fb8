; The Windows installer: norvane.exe, lame.exe and the help pages into Program Files\Norvane, a Start
; menu entry, and the uninstaller Windows lists with the installed programs. `/S` installs silently.
; The uninstall entry's "InstallLocation" is how the program knows it is the installed copy (it then
; keeps its settings and records in the user's folders, see platform/folders_win.h), so installing
; over an older version keeps them. Neither the installer nor the uninstaller touches the files while
; the program runs: the user is asked to close it, and a silent run ends with exit code 2 instead.
; The uninstaller removes the files the installer put there and nothing else of the folder.
;   makensis -DVERSION=x.y.z -DBIN=<folder of the files> -DOUTFILE=<setup.exe> -DICON=<norvane.ico>
;            -DHELP_UNINSTALL=<.nsh deleting each help page> norvane.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvane"

Name "Norvane ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Norvane"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
; English and Russian: the installer and the uninstaller speak the user's interface language when it is
; Russian, English otherwise (the first language loaded).
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"
LangString ProgramRunning ${LANG_ENGLISH} "Norvane is running. Close it and press $\"Retry$\"."
LangString ProgramRunning ${LANG_RUSSIAN} "Программа Norvane запущена. Закройте её и нажмите $\"Повтор$\"."
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Norvane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Norvane setup"
VIAddVersionKey "LegalCopyright" "Norvane developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!include LogicLib.nsh

; Waits until no window of the program is open: the user closes it or cancels; a silent run fails.
!macro WaitForProgramClosed un
Function ${un}WaitForProgramClosed
  ${Do}
    FindWindow $0 "NorvaneForm"
    ${If} $0 = 0
      Return
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" IDRETRY retry
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro WaitForProgramClosed ""
!insertmacro WaitForProgramClosed "un."

Function .onInit
  SetRegView 64
  SetShellVarContext all
  Call WaitForProgramClosed
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  Call un.WaitForProgramClosed
FunctionEnd

Section
  Call WaitForProgramClosed
  SetOutPath "$INSTDIR"
  File "${BIN}/norvane.exe"
  File "${BIN}/lame.exe"
  SetOutPath "$INSTDIR\help"
  File /r "${BIN}/help/*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Norvane.lnk" "$INSTDIR\norvane.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Norvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Norvane developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\norvane.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The program's own files only: records and settings stay with the user, and so does anything else in
; the folders (a folder the user chose may have held files of its own).
Section "Uninstall"
  Call un.WaitForProgramClosed
  Delete "$SMPROGRAMS\Norvane.lnk"
  Delete "$INSTDIR\norvane.exe"
  Delete "$INSTDIR\lame.exe"
  !include "${HELP_UNINSTALL}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
