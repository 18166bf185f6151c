; Glimmora's installer (NSIS 3): glimmora.scr into the system folder, where the Screen Saver settings
; list it; glimmora.exe under Program Files with a Start menu entry; on request Glimmora made the
; current screensaver; and an uninstaller, listed in Apps / Programs and Features, that takes all of
; it away again and puts the previous screensaver back.
;
; Made by the build (packaging/windows/CMakeLists.txt, target glimmora_windows_packages), which passes
; VERSION, VERSION_QUAD, COPYRIGHT, EXE, SCR, README, LICENSE, OUTFILE and, when there is one, ICON.
;
; Command line:
;   glimmora-setup-VERSION.exe [/S] [/CURRENT] [/D=FOLDER]
;     /S         silent: no page, no question
;     /CURRENT   make Glimmora the current screensaver (in a silent install it is not made so without
;                it; the components page offers it otherwise, chosen)
;     /D=FOLDER  where glimmora.exe goes (last on the line, unquoted); Program Files\Glimmora by default
;   "C:\Program Files\Glimmora\uninstall.exe" [/S]

Unicode true
Target amd64-unicode
ManifestSupportedOS all
ManifestDPIAware true
; Program Files, the system folder and the machine's uninstall entry need an administrator.
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include MUI2.nsh

!macro GLIMMORA_NEEDS name
  !ifndef ${name}
    !error "installer.nsi: define ${name} (makensis -D${name}=...): the build does so"
  !endif
!macroend
!insertmacro GLIMMORA_NEEDS VERSION
!insertmacro GLIMMORA_NEEDS VERSION_QUAD
!insertmacro GLIMMORA_NEEDS COPYRIGHT
!insertmacro GLIMMORA_NEEDS EXE
!insertmacro GLIMMORA_NEEDS SCR
!insertmacro GLIMMORA_NEEDS README
!insertmacro GLIMMORA_NEEDS LICENSE
!insertmacro GLIMMORA_NEEDS OUTFILE

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Glimmora"
; The program's own settings (written by the screensaver's settings dialog); the installer keeps what
; it needs to undo its change of the screensaver under Setup.
!define SETTINGS_KEY "Software\Glimmora"
!define SETUP_KEY "Software\Glimmora\Setup"
!define DESKTOP_KEY "Control Panel\Desktop"
; The installer is a 64-bit program, so $SYSDIR is the 64-bit system folder (System32) where Windows
; looks for screensavers; a 32-bit installer would be redirected to SysWOW64 and need the file system
; redirection turned off.
!define SCR_PATH "$SYSDIR\glimmora.scr"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_UPDATEINIFILE_SENDCHANGE 3

Name "Glimmora"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Glimmora"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Glimmora ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Glimmora"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Glimmora ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The Glimmora developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) ${COPYRIGHT}"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs Glimmora ${VERSION}, a colour-cycling display, as a \
  screensaver and as a program.$\r$\n$\r$\nPhotosensitivity warning: it shows moving stripes and \
  changing colours that may trigger seizures in people with photosensitive epilepsy. Its gentle mode \
  is softer and changes slowly: start it with the option --gentle.$\r$\n$\r$\n$_CLICK"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the Screen Saver settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenScreenSaverSettings
!define MUI_FINISHPAGE_RUN_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Glimmora (screensaver and program)" SecMain
  SectionIn RO
  SetRegView 64
  SetShellVarContext all

  SetOutPath "$INSTDIR"
  File "/oname=glimmora.exe" "${EXE}"
  File "/oname=README.txt" "${README}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  SetOutPath "$SYSDIR"
  File "/oname=glimmora.scr" "${SCR}"
  SetOutPath "$INSTDIR"

  CreateShortcut "$SMPROGRAMS\Glimmora.lnk" "$INSTDIR\glimmora.exe" "" "$INSTDIR\glimmora.exe" 0 \
    SW_SHOWNORMAL "" "Colour-cycling display"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Glimmora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Glimmora developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\glimmora.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size Apps / Programs and Features shows, in KiB: the folder and the screensaver.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${GetSize} "$SYSDIR" "/M=glimmora.scr /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Make Glimmora the current screensaver" SecCurrent
  SetRegView 64
  ; What was chosen before is kept for the uninstaller, unless Glimmora is already the current one
  ; (a second install must not take Glimmora itself for the one to put back).
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 != "${SCR_PATH}"
    DeleteRegKey HKCU "${SETUP_KEY}"
    ClearErrors
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${If} ${Errors}
      WriteRegDWORD HKCU "${SETUP_KEY}" "HadScreenSaver" 0
    ${Else}
      WriteRegDWORD HKCU "${SETUP_KEY}" "HadScreenSaver" 1
      WriteRegStr HKCU "${SETUP_KEY}" "ScreenSaver" "$0"
    ${EndIf}
    ClearErrors
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${If} ${Errors}
      WriteRegDWORD HKCU "${SETUP_KEY}" "HadActive" 0
    ${Else}
      WriteRegDWORD HKCU "${SETUP_KEY}" "HadActive" 1
      WriteRegStr HKCU "${SETUP_KEY}" "Active" "$0"
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "${SCR_PATH}"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  ; Tells the running system, not only the registry.
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_UPDATEINIFILE_SENDCHANGE})'
SectionEnd

Function .onInit
  SetRegView 64
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/CURRENT" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecCurrent}
  ${ElseIf} ${Silent}
    !insertmacro UnselectSection ${SecCurrent}
  ${EndIf}
FunctionEnd

Function OpenScreenSaverSettings
  Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
FunctionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all

  ; The screensaver: while Glimmora is the current one, put back the one the installer replaced (none
  ; when it replaced none, or when Glimmora was chosen by hand), so that the settings never name a
  ; file that is gone. A screensaver chosen since is left as it is.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "${SCR_PATH}"
    ReadRegDWORD $1 HKCU "${SETUP_KEY}" "HadScreenSaver"
    ${If} $1 == 1
      ReadRegStr $2 HKCU "${SETUP_KEY}" "ScreenSaver"
      WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$2"
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${EndIf}
    ClearErrors
    ReadRegDWORD $1 HKCU "${SETUP_KEY}" "HadActive"
    ${IfNot} ${Errors}
      ${If} $1 == 1
        ReadRegStr $2 HKCU "${SETUP_KEY}" "Active"
        ; The running system as well as the registry; then the value exactly as it was.
        IntOp $3 $2 + 0
        System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i $3, p 0, i ${SPIF_UPDATEINIFILE_SENDCHANGE})'
        WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "$2"
      ${Else}
        DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKCU "${SETTINGS_KEY}"

  Delete "$SMPROGRAMS\Glimmora.lnk"
  Delete /REBOOTOK "$SYSDIR\glimmora.scr"
  Delete "$INSTDIR\glimmora.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  ; This runs as a copy in the temporary folder, started by uninstall.exe, which ends in its own time:
  ; until it has, its file cannot be deleted. On a busy machine that can take a moment, so the delete
  ; is tried again for up to 10 s; a file still held then goes at the next boot, with its folder.
  StrCpy $R0 0
  ${Do}
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
    ${OrIf} $R0 >= 100
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $R0 $R0 + 1
  ${Loop}
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${Else}
    RMDir "$INSTDIR"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
