[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=/
Param=.ssh
Title=SSH keys and settings
OnlyDir=0
Info=~/.ssh: keys, known hosts, client settings

[Include]
0=~%PATH%/*.*

[Exclude]
0=~%PATH%/sockets/*.*
1=~%PATH%/agent/*.*
2=~*.sock
