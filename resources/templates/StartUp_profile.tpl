[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=/
Param=.profile
Title=Shell and tool settings: .profile
OnlyDir=0
Info=~/.profile

[Include]
0=~%PATH%
