[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=.config
Title=Program settings
OnlyDir=0
Info=Each folder of ~/.config: the settings of one program

[Include]
0=~%PATH%/*.*

[Exclude]
0=~%PATH%/Cache/*.*
1=~%PATH%/GPUCache/*.*
2=~%PATH%/Code Cache/*.*
3=~%PATH%/CachedData/*.*
4=~%PATH%/Crash Reports/*.*
5=~%PATH%/logs/*.*
6=~*.lock
7=~lock
8=~*.sock
9=~SingletonLock
10=~SingletonSocket
11=~SingletonCookie
