[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=/
Param=.bashrc
Title=Shell and tool settings: .bashrc
OnlyDir=0
Info=~/.bashrc

[Include]
0=~%PATH%
