[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=.thunderbird
Title=Thunderbird
OnlyDir=0
Info=Each Thunderbird profile: mail, address books, settings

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
