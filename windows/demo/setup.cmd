@echo off
rem The demonstration project's setup: checks the game folder it is given and the second source, then
rem writes the launcher that the installer looks for.
echo [1/2] Checking the game folder
if not exist "%~1\VAVAZAVA.EXE" (
  echo Setup stopped: the game folder has no VAVAZAVA.EXE.
  exit /b 3
)
if not exist "..\quarry\tools\deep\quarry.txt" (
  echo Setup stopped: the quarry source is missing.
  exit /b 4
)
echo [2/2] Writing the launcher
> "Zorbo Rodi.cmd" echo @echo Zorbo Rodi
exit /b 0
