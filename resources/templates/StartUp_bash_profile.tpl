[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=/
Param=.bash_profile
Title=Shell and tool settings: .bash_profile
OnlyDir=0
Info=~/.bash_profile

[Include]
0=~%PATH%
