[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=/
Param=.gnupg
Title=GnuPG keys
OnlyDir=0
Info=~/.gnupg: key rings and trust database

[Include]
0=~%PATH%/*.*

[Exclude]
0=~%PATH%/crls.d/*.*
1=~S.*
2=~*.lock
3=~.#lk*
4=~random_seed
