[System]
Type=Registry
RootKey=HKEY_CURRENT_USER
Key=.config/user-dirs.dirs
Param=XDG_VIDEOS_DIR
Title=Videos
OnlyDir=0
Info=The Videos folder named in user-dirs.dirs

[Include]
0=~%PATH%/*.*

[Exclude]
0=~%PATH%/.thumbnails/*.*
1=~*.tmp
2=~*~
3=~.~lock.*#
4=~~$*
5=~Thumbs.db
