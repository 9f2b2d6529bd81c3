[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=/
Param=.gitconfig
Title=Shell and tool settings: .gitconfig
OnlyDir=0
Info=~/.gitconfig

[Include]
0=~%PATH%
