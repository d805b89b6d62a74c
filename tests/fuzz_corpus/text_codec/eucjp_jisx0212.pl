#!/usr/bin/perl
# 補助漢字の例: 丂 丄 乚 と ¡ ĉ ŝ ø（JIS X 0212）
use strict;
my %name = ('丂' => 'kou', '乚' => 'otsu');
print "Content-type: text/plain; charset=EUC-JP\n\n";
print "補助漢字を表示します。\n";
print "$_ = $name{$_}\n" for sort keys %name;
