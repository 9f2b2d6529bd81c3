[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=/
Param=.zshrc
Title=Shell and tool settings: .zshrc
OnlyDir=0
Info=~/.zshrc

[Include]
0=~%PATH%
