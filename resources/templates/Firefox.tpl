[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=.mozilla/firefox
Title=Firefox
OnlyDir=0
Info=Each Firefox profile: bookmarks, passwords, settings

[Include]
0=~%PATH%/*.*

[Exclude]
0=~%PATH%/cache2/*.*
1=~%PATH%/startupCache/*.*
2=~%PATH%/crashes/*.*
3=~%PATH%/minidumps/*.*
4=~%PATH%/datareporting/*.*
5=~%PATH%/saved-telemetry-pings/*.*
6=~%PATH%/storage/temporary/*.*
7=~%PATH%/shader-cache/*.*
8=~lock
9=~.parentlock
10=~parent.lock
