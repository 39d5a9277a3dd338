@echo off
rem The nightly job of one board on Windows, as the Task Scheduler starts
rem it: bbsfile check, then the validation pass unless the check says it
rem would fail, and a short report of both in BOARD\nightly\. The same job
rem and exit statuses as the POSIX nightly script; NIGHTLY.BAT /? tells more.
rem
rem Written for the cmd of every Windows since XP, and kept to what Wine's
rem cmd runs as well: no delayed expansion, no findstr, no text of the
rem board's files passed through a variable (quotes and ampersands in it
rem would be read as cmd syntax).
setlocal EnableExtensions DisableDelayedExpansion

rem Reports kept in BOARD\nightly\, the newest.
set keep=30

if "%~1"=="/?" goto usage
if "%~1"=="" goto noboard
if not "%~2"=="" goto twoboards

rem bbsfile.exe beside this file, else the one in the board's directory or
rem on the PATH (cmd looks in the current directory first).
set "bbsfile=%~dp0bbsfile.exe"
if not exist "%bbsfile%" set "bbsfile=bbsfile.exe"

rem (Wine's cd gives no status to test; a directory that exists is entered.)
if not exist "%~1\" goto noboarddir
cd /d "%~1"
set "board=%CD%"
if not exist "%board%\quillet.exe" goto noprogram
if not defined PROBOARD set "PROBOARD=%board%"

rem The report's name, from the clock in a fixed form: %DATE% and %TIME%
rem follow the locale's date format, wmic and PowerShell do not.
set "stamp="
for /f "skip=1 tokens=1 delims=. " %%a in ('wmic os get LocalDateTime ^<nul 2^>nul') do if not defined stamp set "stamp=%%a"
call :is_stamp
if not errorlevel 1 goto stamped
set "stamp="
for /f %%a in ('powershell -NoProfile -NonInteractive -Command "Get-Date -Format yyyyMMddHHmmss" ^<nul 2^>nul') do if not defined stamp set "stamp=%%a"
call :is_stamp
if errorlevel 1 goto noclock
:stamped
set "base=%stamp:~0,4%-%stamp:~4,2%-%stamp:~6,2%-%stamp:~8,6%"
set "started=%stamp:~0,4%-%stamp:~4,2%-%stamp:~6,2% %stamp:~8,2%:%stamp:~10,2%:%stamp:~12,2%"

set "reports=%board%\nightly"
if not exist "%reports%\" mkdir "%reports%" 2>nul
if not exist "%reports%\" goto noreports
rem A name no run has taken: a second run in the same second adds _02, _03...
set "name=%base%"
set n=1
:pick
if not exist "%reports%\%name%.txt" goto picked
set /a n+=1
if %n% gtr 99 goto noreports
set "nn=0%n%"
set "name=%base%_%nn:~-2%"
goto pick
:picked
set "report=%reports%\%name%.txt"
set "checked=%reports%\%name%.check.txt"
set "passed=%reports%\%name%.pass.txt"
>"%report%" echo Quillet nightly job of %board%
if errorlevel 1 goto noreports
if not exist "%report%" goto noreports
>>"%report%" echo Started %started% as %USERNAME%, PROBOARD=%PROBOARD%

"%bbsfile%" check "%board%" <nul >"%checked%" 2>&1
set check=%errorlevel%

rem The check's count of its warnings, from its verdict ("  3 warnings
rem above"); the warnings themselves are in its output beside the report.
set warnings=0
if not "%check%"=="1" goto counted
set warnings=1
for /f "tokens=1" %%w in ('type "%checked%" ^| find " warnings above"') do set "warnings=%%w"
:counted
if "%warnings%"=="0" >>"%report%" echo Warnings of bbsfile check: none
if not "%warnings%"=="0" >>"%report%" echo Warnings of bbsfile check: %warnings%, listed in %name%.check.txt

if "%check%"=="0" goto pass
if "%check%"=="1" goto pass
if "%check%"=="2" goto nopass
>>"%report%" echo No pass: bbsfile check could not run (exit status %check%)
for /f "delims=" %%l in ('type "%checked%" ^| find /v ""') do >>"%report%" echo   %%l
set status=4
set "result=the job could not run"
goto finish

:nopass
>>"%report%" echo No pass: bbsfile check says it would fail
for /f "delims=" %%l in ('type "%checked%" ^| find "quillet V would fail"') do >>"%report%" echo %%l
for /f "delims=" %%l in ('type "%checked%" ^| find "  why: "') do >>"%report%" echo %%l
set status=2
set "result=no pass: the check says it would fail"
goto finish

:pass
"%board%\quillet.exe" V <nul >"%passed%" 2>&1
set pass=%errorlevel%
>>"%report%" echo Pass: quillet V ended with %pass%
for /f "delims=" %%l in ('type "%passed%" ^| find " waiting users"') do set "count=%%l"
if defined count set "count=%count:*Validated =%"
if defined count >>"%report%" echo   Validated %count%
if "%pass%"=="0" goto passed
rem The failure's report as the pass wrote it.
for /f "delims=" %%l in ('type "%passed%" ^| find "Fatal Error: #"') do >>"%report%" echo   %%l
for /f "delims=" %%l in ('type "%passed%" ^| find "Last LOG-message was: "') do >>"%report%" echo   %%l
set status=3
set "result=the pass failed"
goto finish
:passed
set status=0
set "result=all well"
if "%warnings%"=="0" goto finish
set status=1
set "result=the pass ran; the check warned"

:finish
>>"%report%" echo Result: %status% (%result%)
if exist "%passed%" >>"%report%" echo Kept in %report%, the outputs in %name%.check.txt and %name%.pass.txt
if not exist "%passed%" >>"%report%" echo Kept in %report%, the output of the check in %name%.check.txt
rem The reports beyond the newest %keep% go, with their outputs; their
rem names sort as their times.
set kept=0
for /f "delims=" %%f in ('dir /b /a-d /o-n "%reports%\*.txt" 2^>nul') do call :prune "%%~nf"
if not "%status%"=="0" type "%report%"
exit /b %status%

rem Whether %stamp% is 14 digits, YYYYMMDDHHMMSS.
:is_stamp
if not defined stamp exit /b 1
if "%stamp:~13,1%"=="" exit /b 1
if not "%stamp:~14%"=="" exit /b 1
for /f "delims=0123456789" %%x in ("%stamp%") do exit /b 1
exit /b 0

rem Counts the report named %1 (without .txt), removing it and its outputs
rem once %keep% newer ones were counted; other names are left alone.
:prune
set "old=%~1"
if not "%old:~4,1%%old:~7,1%%old:~10,1%"=="---" exit /b 0
if "%old:~16,1%"=="" exit /b 0
if "%old:~17%"=="" goto shaped
if not "%old:~17,1%"=="_" exit /b 0
if "%old:~19,1%"=="" exit /b 0
if not "%old:~20%"=="" exit /b 0
:shaped
set "digits=%old:-=%"
set "digits=%digits:_=%"
for /f "delims=0123456789" %%x in ("%digits%") do exit /b 0
set /a kept+=1
if %kept% leq %keep% exit /b 0
del /f /q "%reports%\%old%.txt" "%reports%\%old%.check.txt" "%reports%\%old%.pass.txt" 2>nul
exit /b 0

:usage
echo Usage: NIGHTLY.BAT BOARD
echo.
echo The nightly validation pass of the board in BOARD, the directory that
echo holds QUILLET.INI and quillet.exe. It changes to BOARD, sets PROBOARD to
echo BOARD unless it is set, runs "bbsfile check BOARD" (the bbsfile.exe
echo beside NIGHTLY.BAT, else the one in BOARD or on the PATH), and unless
echo the check says the pass would fail runs "quillet V" there. Its report is
echo BOARD\nightly\YYYY-MM-DD-HHMMSS.txt, the outputs of the check and the
echo pass beside it; the last %keep% are kept. The report is shown unless all
echo went well.
echo.
echo Exit status: 0 the pass ran and ended 0, the check did not warn; 1 the
echo pass ran and ended 0, the check warned; 2 no pass: the check says it
echo would fail; 3 the pass failed; 4 the job itself could not run.
exit /b 0

:noboard
echo nightly: no board given (NIGHTLY.BAT /? shows the usage)
exit /b 4
:twoboards
echo nightly: one board only
exit /b 4
:noboarddir
echo nightly: no board directory %~1
exit /b 4
:noprogram
echo nightly: no quillet.exe in %board%: copy it there
exit /b 4
:noclock
echo nightly: neither wmic nor PowerShell tells the date to name the report by
exit /b 4
:noreports
echo nightly: cannot write the reports in %reports%
exit /b 4
